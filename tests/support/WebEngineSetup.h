#pragma once

// For test programs that show web pages; call before the QApplication exists (from a static
// initializer): kit's start-up attributes, and no Chromium sandbox when running as root, where
// the sandbox cannot start.
void prepareWebEngineForTests();
