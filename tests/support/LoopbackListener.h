#pragma once
#include <QtGlobal>

// A listening TCP socket on 127.0.0.1 at a free port (written to `port`); -1 when none can be had.
int listenOnLoopback(quint16& port, int backlog = 8);
