// The launch benchmark's reference: a bare Qt window with one label, linking Qt Widgets alone.
// It exits right after its first frame, and reports its phases as talqo does with
// TALQO_LAUNCH_PHASES (kit::LaunchProbe).
//   bare_label [--share-opengl-contexts] [TEXT]
//     TEXT: the label's text, "Talqo" when none is given; --share-opengl-contexts asks Qt for
//     shared OpenGL contexts at start-up (Qt::AA_ShareOpenGLContexts), what a graphics context
//     costs a launch.
#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace {

void mark(const char* phase)
{
    if (!qEnvironmentVariableIsSet("TALQO_LAUNCH_PHASES"))
        return;
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    std::fprintf(stderr, "phase %s %lld\n", phase,
                 static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
}

// Exits once the window has painted, after that paint has been delivered.
class FirstFrame final : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType()) {
            QCoreApplication::instance()->removeEventFilter(this);
            QTimer::singleShot(0, [] {
                mark("first-frame");
                QCoreApplication::exit(0);
            });
        }
        return false;
    }
};

} // namespace

int main(int argc, char* argv[])
{
    mark("main");
    int first = 1;
    if (argc > first && std::strcmp(argv[first], "--share-opengl-contexts") == 0) {
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
        ++first;
    }
    QApplication app(argc, argv);
    mark("application");
    FirstFrame probe;
    app.installEventFilter(&probe);
    QLabel label(argc > first ? QString::fromLocal8Bit(argv[first]) : QStringLiteral("Talqo"));
    label.resize(375, 812);
    label.show();
    mark("launched");
    return QApplication::exec();
}
