#pragma once

namespace devserver {
class DevServer;
}

// Points every service setting of this process at a started in-process devserver, with its
// default credentials, and keeps keychain entries in the data root's file.
void pointServicesAt(const devserver::DevServer& server);
