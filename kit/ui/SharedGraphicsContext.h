#pragma once
#include <QtGlobal>

namespace kit {

// The OpenGL context the web engine shares its frames through. Asked for at start-up
// (Qt::AA_ShareOpenGLContexts), Qt makes it on every launch, which loads the GL driver (with a
// software one, megabytes of code and tens of milliseconds) for pages most launches never open.
// Here it is made when the first page is about to be shown, through the hook Qt's own web engine
// uses for this (not public API), on the Qt versions that hook was checked on; on any other, Qt
// makes it at start-up as it was asked to before.
class SharedGraphicsContext final {
public:
    // Before the QApplication exists; `qtVersion` as qVersion() gives it.
    static void prepare(const char* qtVersion = qVersion());
    // Before the web engine is first loaded: makes the context unless there is one.
    static void ensure();
};

} // namespace kit
