#include "kit/ui/SharedGraphicsContext.h"

#include "kit/core/Log.h"

#include <QCoreApplication>
#include <QOpenGLContext>
#include <QVersionNumber>

// Exported by Qt GUI for its web engine, declared in no public header.
Q_DECL_IMPORT void qt_gl_set_global_share_context(QOpenGLContext* context);

namespace kit {

namespace {

// The Qt minor release the late hook was checked on (6.4.2): the page renders through it.
constexpr int kCheckedMajor = 6;
constexpr int kCheckedMinor = 4;

QOpenGLContext* made = nullptr;

void release()
{
    if (QOpenGLContext::globalShareContext() == made)
        qt_gl_set_global_share_context(nullptr);
    delete made;
    made = nullptr;
}

// Whether the late hook was checked on this Qt version.
bool canMakeLate(const char* qtVersion)
{
    const QVersionNumber version = QVersionNumber::fromString(QLatin1String(qtVersion));
    return version.segmentCount() >= 2 && version.majorVersion() == kCheckedMajor
           && version.minorVersion() == kCheckedMinor;
}

} // namespace

void SharedGraphicsContext::prepare(const char* qtVersion)
{
    if (canMakeLate(qtVersion))
        return;
    qCInfo(lcKit) << "Qt" << qtVersion << "is not a version the late web engine context was checked on;"
                  << "Qt makes it at start-up";
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

void SharedGraphicsContext::ensure()
{
    if (QOpenGLContext::globalShareContext() || !canMakeLate(qVersion()))
        return;
    made = new QOpenGLContext;
    made->setFormat(QSurfaceFormat::defaultFormat());
    // Set even when it could not be made, as Qt does at start-up: the engine then draws without
    // the graphics processor (with no context set at all, it crashes).
    if (!made->create())
        qCInfo(lcKit) << "no OpenGL context for web pages; they are drawn in software";
    qt_gl_set_global_share_context(made);
    // Post routines run last-registered first: the engine's (registered when it loads) before this.
    qAddPostRoutine(release);
}

} // namespace kit
