// The launch benchmark's reference: a bare Qt window with one label, linking Qt Widgets alone.
// It exits right after its first frame, and reports its phases as talqo does with
// TALQO_LAUNCH_PHASES (kit::LaunchProbe).
//   bare_label [--share-opengl-contexts] [--hold] [TEXT]
//     TEXT: the label's text, "Talqo" when none is given.
//     --share-opengl-contexts asks Qt for shared OpenGL contexts at start-up
//     (Qt::AA_ShareOpenGLContexts), what a graphics context costs a launch.
//     --hold: after its first frame it prints "shown" and stays until its standard input ends,
//     so that a caller can read its memory while it runs.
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
public:
    bool hold = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType()) {
            QCoreApplication::instance()->removeEventFilter(this);
            QTimer::singleShot(0, [this] {
                mark("first-frame");
                if (hold) {
                    std::printf("shown\n");
                    std::fflush(stdout);
                    while (std::getchar() != EOF) {
                    }
                }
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
    int text = 1;
    if (argc > text && std::strcmp(argv[text], "--share-opengl-contexts") == 0) {
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
        ++text;
    }
    QApplication app(argc, argv);
    mark("application");
    FirstFrame probe;
    if (argc > text && std::strcmp(argv[text], "--hold") == 0) {
        probe.hold = true;
        ++text;
    }
    app.installEventFilter(&probe);
    QLabel label(argc > text ? QString::fromLocal8Bit(argv[text]) : QStringLiteral("Talqo"));
    label.resize(375, 812);
    label.show();
    mark("launched");
    return QApplication::exec();
}
