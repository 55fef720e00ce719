// Key press to repaint on a display (the one DISPLAY names, else an Xvfb started here), as a
// person types: an X client of its own presses a key through XTest and waits for the window's
// next damage (XDamage), the repaint that shows the letter. The AI chat's input and a writing
// form's input against a bare QTextEdit, three windows side by side, in blocks of 24 keys that
// take turns, 288 keys each. Targets: each input's median at most 1.2 times the bare one's.
#include "Median.h"
#include "Targets.h"
#include "chat/QVMavroViewController.h"
#include "services/QVNetworkAvailable.h"
#include "support/TempHome.h"
#include "support/VirtualDisplay.h"
#include "writing/QVNormalContentViewController.h"
#include "widgets/QVTextView.h"

#include "kit/core/UserDefaults.h"
#include "kit/security/FileKeychain.h"
#include "kit/security/Keychain.h"
#include "kit/ui/ApplicationMain.h"
#include "kit/ui/TextView.h"
#include "kit/ui/Window.h"

#include <QApplication>
#include <QTest>
#include <QTextEdit>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>

namespace {

constexpr int kKeysPerBlock = 24;
constexpr int kBlocks = 12;
constexpr double kRatioTarget = 1.2;
constexpr int kRepaintTimeoutMs = 2000;
// After a repaint, until the window has been still this long: the next key meets an idle program.
constexpr int kQuietMs = 30;
const char kTyped[] = "talqo writes ";

using Clock = std::chrono::steady_clock;

// An input under test: its window and how to put it in front of the keyboard and empty it.
struct Input {
    const char* name;
    QWidget* window = nullptr;
    std::function<void()> focusAndClear;
    Window xid = 0;
    Damage damage = 0;
    std::vector<double> delays; // milliseconds
};

// Runs `work` on the GUI thread and waits for it.
void onGuiThread(const std::function<void()>& work)
{
    QMetaObject::invokeMethod(qApp, work, Qt::BlockingQueuedConnection);
}

// The typing side: its own X connection, on its own thread, while the GUI thread runs Qt's loop.
class Typist final {
public:
    explicit Typist(std::vector<Input>& inputs) : inputs(inputs) {}

    [[nodiscard]] bool open()
    {
        display = XOpenDisplay(nullptr);
        int error = 0;
        int major = 0;
        int minor = 0;
        if (!display || !XTestQueryExtension(display, &error, &error, &major, &minor)
            || !XDamageQueryExtension(display, &damageEvent, &error))
            return false;
        for (Input& input : inputs)
            input.damage = XDamageCreate(display, input.xid, XDamageReportNonEmpty);
        XSync(display, False);
        return true;
    }
    ~Typist()
    {
        if (display)
            XCloseDisplay(display);
    }

    // False when a key brought no repaint in time.
    [[nodiscard]] bool run()
    {
        for (int block = 0; block < kBlocks; ++block) {
            // Each input goes first in turn.
            for (size_t i = 0; i < inputs.size(); ++i) {
                Input& input = inputs[(size_t(block) + i) % inputs.size()];
                if (!typeBlock(input))
                    return false;
            }
        }
        return true;
    }

private:
    bool typeBlock(Input& input)
    {
        onGuiThread(input.focusAndClear);
        XSetInputFocus(display, input.xid, RevertToParent, CurrentTime);
        XSync(display, False);
        std::atomic<bool> focused{false};
        for (int tries = 0; tries < 200 && !focused; ++tries) {
            onGuiThread([&] { focused = QGuiApplication::focusWindow() == input.window->windowHandle(); });
            if (!focused)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!focused)
            return false;
        settle(input);
        for (int k = 0; k < kKeysPerBlock; ++k) {
            const char letter[2] = {kTyped[k % (sizeof kTyped - 1)], 0};
            const KeyCode code = XKeysymToKeycode(display, letter[0] == ' ' ? XK_space : XStringToKeysym(letter));
            const auto pressed = Clock::now();
            XTestFakeKeyEvent(display, code, True, CurrentTime);
            XTestFakeKeyEvent(display, code, False, CurrentTime);
            XFlush(display);
            if (!waitForDamage(input, kRepaintTimeoutMs))
                return false;
            input.delays.push_back(std::chrono::duration<double, std::milli>(Clock::now() - pressed).count());
            settle(input);
        }
        return true;
    }

    // Clears what the window has drawn so far and waits until it draws no more.
    void settle(Input& input)
    {
        do
            XDamageSubtract(display, input.damage, None, None);
        while (waitForDamage(input, kQuietMs));
    }

    bool waitForDamage(const Input& input, int timeoutMs)
    {
        const auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
        XFlush(display);
        for (;;) {
            while (XPending(display)) {
                XEvent event;
                XNextEvent(display, &event);
                if (event.type == damageEvent + XDamageNotify
                    && reinterpret_cast<XDamageNotifyEvent*>(&event)->drawable == input.xid)
                    return true;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
            if (left <= 0)
                return false;
            pollfd readable{ConnectionNumber(display), POLLIN, 0};
            poll(&readable, 1, int(left));
        }
    }

    std::vector<Input>& inputs;
    ::Display* display = nullptr;
    int damageEvent = 0;
};

} // namespace

int main(int argc, char** argv)
{
    const VirtualDisplay display;
    Targets targets;
    if (display.name().isEmpty()) {
        targets.unmeasured("key press to repaint (DISPLAY unset and Xvfb did not start)");
        return targets.exitCode();
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    TempHome home;
    // As the application starts.
    kit::prepareApplication();
    QApplication app(argc, argv);
    // A blinking caret would draw between keys, in every input alike.
    QApplication::setCursorFlashTime(0);
    kit::View::setAnimationsEnabled(false);
    kit::Keychain::setBackend(std::make_unique<kit::FileKeychain>());
    kit::UserDefaults::resetStandardForTesting();
    kit::UserDefaults::standardUserDefaults().setObject(QStringLiteral("en"), QStringLiteral("configurationLanguage"));
    networkAvailable = true;

    QTextEdit bare;
    bare.setWindowTitle(QStringLiteral("bare"));
    bare.resize(375, 812);
    bare.move(0, 0);
    kit::Window chatWindow;
    auto* chat = new QVMavroViewController;
    chatWindow.setRootViewController(chat);
    chatWindow.move(390, 0);
    kit::Window formWindow;
    auto* form = new QVNormalContentViewController;
    formWindow.setRootViewController(form);
    formWindow.move(780, 0);
    bare.show();
    chatWindow.makeKeyAndVisible();
    formWindow.makeKeyAndVisible();
    for (QWidget* window : {static_cast<QWidget*>(&bare), static_cast<QWidget*>(&chatWindow),
                            static_cast<QWidget*>(&formWindow)})
        if (!QTest::qWaitForWindowExposed(window)) {
            targets.unmeasured("key press to repaint (a window was never shown)");
            return targets.exitCode();
        }

    std::vector<Input> inputs(3);
    inputs[0] = {"bare QTextEdit", &bare, [&bare] {
                     bare.clear();
                     bare.activateWindow();
                     bare.setFocus();
                 }};
    inputs[1] = {"AI chat input", &chatWindow, [chat, &chatWindow] {
                     chat->chatTextV->setText(QString());
                     chatWindow.activateWindow();
                     chat->chatTextV->becomeFirstResponder();
                 }};
    inputs[2] = {"writing form input", &formWindow, [form, &formWindow] {
                     form->inputTextV->setText(QString());
                     formWindow.activateWindow();
                     form->inputTextV->becomeFirstResponder();
                 }};
    for (Input& input : inputs)
        input.xid = Window(input.window->winId());

    bool typed = false;
    std::thread typing([&] {
        Typist typist(inputs);
        typed = typist.open() && typist.run();
        QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    });
    QApplication::exec();
    typing.join();

    const double bareMedian = median(inputs[0].delays);
    std::printf("key press to repaint on display %s, median of %d keys each:\n", qPrintable(display.name()),
                kKeysPerBlock * kBlocks);
    for (const Input& input : inputs)
        std::printf("  %-20s %6.2f ms  (%zu keys)\n", input.name, median(input.delays), input.delays.size());
    for (size_t i = 1; i < inputs.size(); ++i) {
        const std::string what = std::string(inputs[i].name) + ": key press to repaint over a bare QTextEdit";
        if (!typed || bareMedian <= 0)
            targets.unmeasured(what);
        else
            targets.atMost(what, median(inputs[i].delays) / bareMedian, kRatioTarget);
    }
    return targets.exitCode();
}
