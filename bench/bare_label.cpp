// The launch benchmark's reference: a bare Qt window with one label, linking Qt Widgets alone.
// It exits right after its first frame, and reports its phases as talqo does with
// TALQO_LAUNCH_PHASES (kit::LaunchProbe).
//   bare_label [TEXT]    the label's text, "Talqo" when none is given
#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <chrono>
#include <cstdio>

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
    QApplication app(argc, argv);
    mark("application");
    FirstFrame probe;
    app.installEventFilter(&probe);
    QLabel label(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("Talqo"));
    label.resize(375, 812);
    label.show();
    mark("launched");
    return QApplication::exec();
}
