// Every way a process ends while an answer is under way keeps the question: the application's
// screens run in a child process (this executable, with TALQO_ENDING_CHILD), a question is typed
// and partly answered, and the child is ended by a real signal or by the loss of its display.
// A launch of the real executable just after a window closed on a long conversation opens a window,
// and so does one made while a quit waits on a slow disk; one made while the running window saves
// on a slow disk brings it forward. No save syncs on the thread that paints, and no request goes
// out once a quit has begun.
#include "app/QVNavigationController.h"
#include "chat/QVMavroViewController.h"
#include "toolbox/QVToolboxChatViewController.h"
#include "model/QVChatArchive.h"
#include "model/QVSaveReadChatTool.h"
#include "model/QVSaveReadLanguageTool.h"
#include "services/QVNetworkAvailable.h"
#include "services/QVUserInfo.h"
#include "support/ChatRecords.h"
#include "support/Keys.h"
#include "support/ServiceSettings.h"
#include "support/StallWatch.h"
#include "support/Touch.h"
#include "support/VirtualDisplay.h"
#include "support/WaitBounds.h"
#include "tools/devserver/DevServer.h"
#include "translator/QVTranslatorViewController.h"
#include "writing/QVCategoryHIstoryViewController.h"
#include "writing/QVCategorySaveReadTool.h"
#include "writing/QVNormalContentViewController.h"
#include "widgets/QVTextView.h"
#include "writing/QVResultTextView.h"

#include "kit/core/Dispatch.h"
#include "kit/core/Paths.h"
#include "kit/core/QuitSignals.h"
#include "kit/core/SingleInstance.h"
#include "kit/core/UserDefaults.h"
#include "kit/security/FileKeychain.h"
#include "kit/security/Keychain.h"
#include "kit/ui/Application.h"
#include "kit/ui/Button.h"
#include "kit/ui/NavigationBar.h"
#include "kit/ui/TableView.h"
#include "kit/ui/TextView.h"
#include "kit/ui/Window.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QThread>
#include <QWindow>
#include <QtTest>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <memory>
#include <unistd.h>
#include <thread>

namespace {

constexpr auto kChildVariable = "TALQO_ENDING_CHILD";
const QString kChatPath = QStringLiteral("/rpc/2.0/ai_custom/v1/wenxinworkshop/chat/eb-instant");
const QString kStreamPath = QStringLiteral("/chat/streaming_completion/translator");
const QString kQuestion = QStringLiteral("Tell me");
// Typed out a character every twentieth of a second: far longer than any case waits.
const QString kLongAnswer = QStringLiteral("An answer long enough to be typed out for many seconds. ").repeated(20);
const QStringList kEarlier{QStringLiteral("q:An earlier question"), QStringLiteral("a:An earlier answer")};
// The quit's save of a long conversation costs by the byte, its load in the chat by the row: fewer,
// longer answers (about 2,500 characters) keep the quit saving for about half a second on a plain
// build (seconds in a sanitizer build), as 20,000 short ones did, for a fifth of their loading.
constexpr int kLongConversation = 4000;
constexpr int kLongAnswerRepeats = 70;
constexpr int kProcessMs = waits::bound(60000);
// A child gives up on each step before its parent gives up on it, and says where it stood.
constexpr int kChildWaitMs = waits::bound(40000);
// The slow disk: every fsync of the child takes this long (a save syncs its file and its folder);
// long enough that a quit on it is logged as slow (over 5 s).
constexpr int kSlowSyncMs = 4000;
// A shorter one where only the order of things is looked at, to keep the runs short.
constexpr int kShortSyncMs = 1500;
// A quit that nothing but its saves holds ends this soon after them.
constexpr int kQuitAfterSavesMs = waits::bound(3000);
const QString kLoginPath = QStringLiteral("/user/login");
const QString kShortAnswer = QStringLiteral("Sure, here it is.");
// Where a slow-disk session child writes the longest its main thread went without a turn.
const QString kStallFile = QStringLiteral("stall");
// Far under any sync of the slow disk: a screen that waited for one would stall for seconds.
constexpr int kLongestStallMs = waits::bound(1000);
const QString kRoleTips = QStringLiteral("Please enter the outline");
const QString kRoleFile = QStringLiteral("outline");
const QString kWritingFile = QStringLiteral("general");

// ---- the child: the application's screens, asked a question --------------------------------------

void say(const char* line)
{
    std::printf("%s\n", line);
    std::fflush(stdout);
}

// Lets the parent keep the main thread busy, as a long piece of work on it would (nothing of its
// run loop runs meanwhile): a line on stdin says "busy" and holds the thread in a read of stdin
// until the next line comes.
void busyWhenTold()
{
    auto* notifier = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [notifier] {
        char line[64];
        if (::read(STDIN_FILENO, line, sizeof line) <= 0) {
            notifier->setEnabled(false);
            return;
        }
        say("busy");
        [[maybe_unused]] const ssize_t freed = ::read(STDIN_FILENO, line, sizeof line);
    });
}

// Types `text` into `input` and sends it with Return.
bool send(kit::Window& window, kit::TextView* input, const QString& text)
{
    if (!keys::clickAndType(input, text))
        return false;
    keys::press(&window, Qt::Key_Return);
    return true;
}

// A session of use on the slow disk, each step waiting for what a person would see: a question
// answered in the AI chat and the chat cleared, a role's chat opened (its greeting written), and
// a translation, for which the translator logs in and keeps the identifier in the keychain. Says
// "session" at the end, then runs until it is ended.
int session(devserver::DevServer& server, kit::Window& window)
{
    devserver::Reply reply;
    reply.body = QJsonDocument(QJsonObject{{QStringLiteral("result"), kShortAnswer}}).toJson(QJsonDocument::Compact);
    server.setReply(kChatPath, reply);
    auto* chat = new QVMavroViewController;
    window.setRootViewController(chat);
    window.makeKeyAndVisible();
    window.activateWindow();
    if (!QTest::qWaitForWindowActive(&window) || !QTest::qWaitFor([chat] { return chat->rightButton->isUserInteractionEnabled(); }, kChildWaitMs))
        return 20;
    if (!send(window, chat->chatTextV, kQuestion))
        return 21;
    if (!QTest::qWaitFor([chat] { return chat->emptyModel->content == kShortAnswer && chat->rightButton->isUserInteractionEnabled(); }, kChildWaitMs))
        return 22;
    touch::tap(chat->rightButton, chat->rightButton->rect().center());
    if (!chat->sendFrameModels.empty())
        return 23;

    auto* toolbox = new QVToolboxChatViewController;
    toolbox->toolBoxContentTips = QStringLiteral("Please enter the outline");
    toolbox->plistName = QStringLiteral("outline");
    window.setRootViewController(new QVNavigationController(toolbox));
    if (!QTest::qWaitFor([toolbox] { return toolbox->sendFrameModels.size() == 1; }, kChildWaitMs))
        return 24;

    devserver::Reply stream;
    stream.events = QList<QByteArray>{devserver::DevServer::translatorEvent(QStringLiteral("Bonjour"))};
    server.setReply(kStreamPath, stream);
    auto* translator = new QVTranslatorViewController;
    window.setRootViewController(translator);
    if (!QTest::qWaitFor([translator] { return translator->isAppeared() && translator->rightButton->isUserInteractionEnabled(); }, kChildWaitMs))
        return 25;
    if (!send(window, translator->chatTextV, kQuestion))
        return 26;
    if (!QTest::qWaitFor([&] { return translator->emptyModel && translator->emptyModel->content == QStringLiteral("Bonjour")
                                      && kit::Keychain::passwordForService(QVUserInfo::keychainService(), QStringLiteral("userUUID")); }, kChildWaitMs))
        return 27;
    say("session");
    return kit::Application::shared().run();
}

// ---- the child: a person going on while saves take seconds -----------------------------------------

bool answered(const std::function<bool()>& done) { return QTest::qWaitFor(done, kChildWaitMs); }

// The General writing tool: three answers one after the other ("writing answers"), or its
// history's Clear all and then one answer ("writing clear").
int writingSession(devserver::DevServer& server, kit::Window& window, bool clearFirst)
{
    auto* navigation = new QVNavigationController(new kit::ViewController);
    window.setRootViewController(navigation);
    if (clearFirst) {
        auto* history = new QVCategoryHIstoryViewController;
        history->type = kWritingFile;
        navigation->pushViewController(history, false);
        if (!answered([history] { return history->isAppeared() && history->chatTabV->numberOfRowsInSection(0) == 1; }))
            return 30;
        kit::Button* clear = navigation->navigationBar()->rightButton();
        touch::tap(clear, clear->rect().center());
        if (history->chatTabV->numberOfRowsInSection(0) != 0)
            return 31;
        navigation->popViewControllerAnimated(false);
    }
    auto* form = new QVNormalContentViewController;
    form->type = 0;
    navigation->pushViewController(form, false);
    if (!answered([form] { return form->isAppeared(); }) || !keys::clickAndType(form->inputTextV, QStringLiteral("Topic")))
        return 32;
    for (int n = clearFirst ? 3 : 1; n <= 3; ++n) {
        const QString text = QStringLiteral("R10%1").arg(n);
        devserver::Reply reply;
        reply.body = QJsonDocument(QJsonObject{{QStringLiteral("result"), text}}).toJson(QJsonDocument::Compact);
        server.setReply(kChatPath, reply);
        touch::tap(form->createBtn, form->createBtn->rect().center());
        if (!answered([form, text] { return !form->busy && form->resultTextV->text() == text; }))
            return 33;
    }
    return 0;
}

// A role's chat: a question answered, the chat left and opened again at once, while the save of
// its whole answer is on the disk's way (it shows the whole answer), and a second question.
int roleSession(devserver::DevServer& server, kit::Window& window)
{
    const auto open = [&window] {
        auto* role = new QVToolboxChatViewController;
        role->toolBoxContentTips = kRoleTips;
        role->plistName = kRoleFile;
        window.setRootViewController(new QVNavigationController(role));
        return role;
    };
    const auto ask = [&](QVToolboxChatViewController* role, const QString& question, const QString& answer) {
        devserver::Reply reply;
        reply.body = QJsonDocument(QJsonObject{{QStringLiteral("result"), answer}}).toJson(QJsonDocument::Compact);
        server.setReply(kChatPath, reply);
        return send(window, role->chatTextV, question) && answered([role, answer] {
            return role->emptyModel->content == answer && role->stopButton->isViewHidden() && role->rightButton->isUserInteractionEnabled();
        });
    };
    QVToolboxChatViewController* role = open();
    if (!answered([role] { return role->sendFrameModels.size() == 1 && role->chatBtn->isUserInteractionEnabled(); }))
        return 40;
    if (!ask(role, QStringLiteral("First question"), QStringLiteral("First answer")))
        return 41;
    role = open();
    if (!answered([role] { return role->sendFrameModels.size() == 3 && role->rightButton->isUserInteractionEnabled(); }))
        return 42;
    const auto& shown = role->chatModels.back();
    if (shown->content != QStringLiteral("First answer") || shown->stop) {
        std::fprintf(stderr, "reopened, the answer shows \"%s\"%s\n", qPrintable(shown->content), shown->stop ? " (stopped)" : "");
        return 43;
    }
    return ask(role, QStringLiteral("Second question"), QStringLiteral("Second answer")) ? 0 : 44;
}

// The identifier read on the main thread every 50 ms, as the screens read it before a request,
// while a save and then a set (from another thread) write it on the slow disk.
int keychainSession()
{
    const QString service = QVUserInfo::keychainService();
    const QString account = QStringLiteral("userUUID");
    kit::Keychain::savePassword(QStringLiteral("user-2"), service, account);
    std::atomic<bool> set{false};
    std::thread writer([&] {
        kit::Keychain::setPassword(QStringLiteral("user-3"), service, account);
        set = true;
    });
    QString read;
    int reads = 0;
    QTimer reader;
    QObject::connect(&reader, &QTimer::timeout, [&] {
        read = QVUserInfo::storedIdentifier().value_or(QString());
        ++reads;
    });
    reader.start(50);
    const bool done = answered([&] { return set.load() && kit::Dispatch::waitForSaves(0); });
    writer.join();
    // What is stored in the end, the parent reads once the process has quit.
    return done && reads >= 10 ? 0 : 50;
}

// A session of the row's mode on the slow disk, with the main thread watched: writes the longest
// it went without a turn to the root's "stall" file and says "stored", then runs until it is ended.
int slowDiskSession(const QString& mode, devserver::DevServer& server, kit::Window& window)
{
    window.makeKeyAndVisible();
    window.activateWindow();
    if (!QTest::qWaitForWindowActive(&window))
        return 29;
    int status = 0;
    qint64 stalled = 0;
    {
        const StallWatch watch;
        if (mode == QLatin1String("writing answers") || mode == QLatin1String("writing clear"))
            status = writingSession(server, window, mode == QLatin1String("writing clear"));
        else if (mode == QLatin1String("role reopen"))
            status = roleSession(server, window);
        else
            status = keychainSession();
        stalled = watch.longestStallMs();
    }
    if (status != 0)
        return status;
    QFile file(kit::Paths::homeDirectory() + QLatin1Char('/') + kStallFile);
    if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray::number(stalled)) <= 0)
        return 28;
    file.close();
    say("stored");
    return kit::Application::shared().run();
}

// The translator's window closed while the question's save is on its way (the request waits for
// it): the quit keeps the question and sends nothing. Says how many requests reached the server
// once the run loop has ended and anything still queued has had its chance to run.
int closeDuringTheFirstSave(devserver::DevServer& server, kit::Window& window)
{
    QTimer::singleShot(0, &window, [&window] { window.windowHandle()->close(); });
    const int status = kit::Application::shared().run();
    const auto sent = [&server] { return server.requests(kLoginPath).size() + server.requests(kStreamPath).size(); };
    QTest::qWaitFor([&] { return sent() > 0; }, 1000);
    std::printf("requests %d\n", int(sent()));
    std::fflush(stdout);
    return status;
}

// The AI chat ("chat", "close", "hold", "clear") or the translator ("translator", "translator
// close") as the window's root, a question typed and sent, and "shown" said once part of its answer
// is. "close", "hold" and "clear" also hold the data root as a launch does, and say "brought
// forward" when a later launch brings them forward; "close" then closes its window, "clear" waits
// for its short answer to end and clears the chat. Then the application's run loop, until it ends.
// "session" runs session() instead, and "writing answers", "writing clear", "role reopen" and
// "keychain" slowDiskSession().
int child(int argc, char** argv)
{
    const QString mode = qEnvironmentVariable(kChildVariable);
    QApplication app(argc, argv);
    // As the application does once its launch has the data root.
    kit::QuitSignals::install();
    devserver::DevServer server;
    if (!server.start())
        return 10;
    pointServicesAt(server);
    kit::View::setAnimationsEnabled(false);
    networkAvailable = true;
    // Written only when the root does not hold it yet: on a slow disk that takes seconds. The
    // session and the translator's close start without one: the translator logs in for it.
    const bool loggedOut = mode == QLatin1String("session") || mode == QLatin1String("translator close");
    if (!loggedOut && kit::Keychain::passwordForService(QVUserInfo::keychainService(), QStringLiteral("userUUID")) != QStringLiteral("user-1"))
        kit::Keychain::setPassword(QStringLiteral("user-1"), QVUserInfo::keychainService(), QStringLiteral("userUUID"));
    std::optional<kit::SingleInstance> instance;
    if (mode == QLatin1String("close") || mode == QLatin1String("hold") || mode == QLatin1String("clear")) {
        instance.emplace(kit::Paths::homeDirectory());
        if (instance->claim() != kit::SingleInstance::Claim::First)
            return 11;
    }

    kit::Window window;
    if (mode == QLatin1String("session"))
        return session(server, window);
    if (mode.startsWith(QLatin1String("writing ")) || mode == QLatin1String("role reopen") || mode == QLatin1String("keychain"))
        return slowDiskSession(mode, server, window);
    std::function<QString()> shown;
    kit::TextView* input = nullptr;
    QVMavroViewController* chat = nullptr;
    if (mode == QLatin1String("translator") || mode == QLatin1String("translator close")) {
        devserver::Reply stream;
        stream.events = QList<QByteArray>{devserver::DevServer::translatorEvent(QStringLiteral("Bon")),
                                          devserver::DevServer::translatorEvent(QStringLiteral("jour"))};
        stream.holdOpen = true; // the answer goes on until the process ends
        server.setReply(kStreamPath, stream);
        auto* screen = new QVTranslatorViewController;
        window.setRootViewController(screen);
        window.makeKeyAndVisible();
        // Return sends only once the screen is idle.
        if (!QTest::qWaitFor([screen] { return screen->isAppeared() && screen->rightButton->isUserInteractionEnabled(); }, kChildWaitMs))
            return 12;
        shown = [screen] { return screen->emptyModel ? screen->emptyModel->content : QString(); };
        input = screen->chatTextV;
    } else {
        devserver::Reply reply;
        const QString answer = mode == QLatin1String("clear") ? kShortAnswer : kLongAnswer;
        reply.body = QJsonDocument(QJsonObject{{QStringLiteral("result"), answer}}).toJson(QJsonDocument::Compact);
        server.setReply(kChatPath, reply);
        chat = new QVMavroViewController;
        window.setRootViewController(chat);
        window.makeKeyAndVisible();
        // The stored rows are in.
        if (!QTest::qWaitFor([chat] { return chat->rightButton->isUserInteractionEnabled(); }, kChildWaitMs))
            return 12;
        shown = [chat] { return chat->emptyModel->content; };
        input = chat->chatTextV;
    }
    window.makeKeyAndVisible();
    window.activateWindow();
    if (!QTest::qWaitForWindowActive(&window))
        return 13;
    if (!keys::clickAndType(input, kQuestion))
        return 14;
    keys::press(&window, Qt::Key_Return);
    if (mode == QLatin1String("translator close"))
        return closeDuringTheFirstSave(server, window);
    const int least = mode == QLatin1String("translator") ? 7 : 3;
    if (!QTest::qWaitFor([&] { return shown().size() >= least; }, kChildWaitMs)) {
        std::fprintf(stderr, "shown after %d ms: \"%s\"; requests %d, %d; input \"%s\"\n", kChildWaitMs, qPrintable(shown()),
                     int(server.requests(kChatPath).size()), int(server.requests(kStreamPath).size()), qPrintable(input->text()));
        return 15;
    }
    if (instance) {
        const QString forward = kit::Paths::homeDirectory() + QStringLiteral("/instance.socket");
        instance->listen([&window] {
            say("brought forward");
            return window.isVisible();
        });
        if (!QTest::qWaitFor([&] { return QFile::exists(forward); }, kChildWaitMs))
            return 16;
        busyWhenTold();
    }
    if (mode == QLatin1String("clear")) {
        // Once the answer has ended, Clear: its save takes seconds on a slow disk.
        if (!QTest::qWaitFor([chat] { return chat->emptyModel->content == kShortAnswer && chat->chatBtn->isUserInteractionEnabled()
                                              && chat->rightButton->isUserInteractionEnabled(); }, kChildWaitMs))
            return 17;
        // The answer's own save done first: the Clear's is then the only one under way, and the
        // slow disk holds it until the parent lets it go.
        if (!kit::Dispatch::waitForSaves(kChildWaitMs))
            return 18;
        if (QFile hold(qEnvironmentVariable("TALQO_SYNC_HOLD")); !hold.open(QIODevice::WriteOnly))
            return 28;
        touch::tap(chat->rightButton, chat->rightButton->rect().center());
        if (!chat->rightButton->isViewHidden())
            return 19;
        say("cleared");
    } else if (mode == QLatin1String("close")) {
        say("closing");
        QTimer::singleShot(0, &window, [&window] { window.windowHandle()->close(); });
    } else {
        say("shown");
    }
    const int status = kit::Application::shared().run();
    server.releaseHeldStreams();
    return status;
}

// ---- the parent ----------------------------------------------------------------------------------

// Runs `work` with the data root as the process's own.
template <typename Work>
void onRoot(const QString& root, Work work)
{
    const QByteArray previous = qgetenv("TALQO_HOME");
    qputenv("TALQO_HOME", root.toUtf8());
    kit::UserDefaults::resetStandardForTesting();
    work();
    kit::UserDefaults::resetStandardForTesting();
    qputenv("TALQO_HOME", previous);
}

// The data root as a person left it: the interface language, the user's identifier (unless
// `loggedIn` is false), and `rows` in the AI chat.
void prepareRoot(const QString& root, const QStringList& rows, bool loggedIn = true)
{
    onRoot(root, [&rows, loggedIn] {
        kit::UserDefaults::standardUserDefaults().setObject(QStringLiteral("en"), QStringLiteral("configurationLanguage"));
        kit::UserDefaults::standardUserDefaults().synchronize();
        if (loggedIn)
            kit::Keychain::setPassword(QStringLiteral("user-1"), QVUserInfo::keychainService(), QStringLiteral("userUUID"));
        QVSaveReadChatTool::saveModels(chatrecords::make(rows));
        QVSaveReadLanguageTool::saveModels(chatrecords::make(kEarlier));
    });
}

QStringList storedRows(const QString& root, bool translator)
{
    QStringList rows{QStringLiteral("none")};
    onRoot(root, [&] {
        const auto models = translator ? QVSaveReadLanguageTool::readModels() : QVSaveReadChatTool::readModels();
        if (models)
            rows = chatrecords::describe(*models);
    });
    return rows;
}

// What the root's conversation file `name` holds, "none" without one.
QStringList storedRowsOf(const QString& root, const QString& name)
{
    QStringList rows{QStringLiteral("none")};
    onRoot(root, [&] {
        if (const auto models = QVChatArchive::readModels(QVChatArchive::pathForName(name)))
            rows = chatrecords::describe(*models);
    });
    return rows;
}

QProcessEnvironment environmentFor(const QString& root, const QString& display)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TALQO_HOME"), root);
    env.insert(QStringLiteral("TALQO_LANGUAGES"), QStringLiteral("en-US"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), display.isEmpty() ? QStringLiteral("offscreen") : QStringLiteral("xcb"));
    if (!display.isEmpty()) {
        env.insert(QStringLiteral("DISPLAY"), display);
        // Qt ends that process with exit(1) from inside its run loop, every object still alive: a
        // leak check there would report the font database.
        const QString asan = env.value(QStringLiteral("ASAN_OPTIONS"));
        env.insert(QStringLiteral("ASAN_OPTIONS"), asan + (asan.isEmpty() ? "" : ":") + QStringLiteral("detect_leaks=0"));
    }
    return env;
}

// Where the slow disk logs the thread of each of its syncs.
QString syncLogOf(const QString& root) { return root + QStringLiteral("/syncs.log"); }
// The file that, while it is there, holds the slow disk's syncs (the Clear's save in "clear").
QString syncHoldOf(const QString& root) { return root + QStringLiteral("/sync.hold"); }

// The syncs logged for the root, and those of them made on the main thread.
QList<QByteArray> syncsOf(const QString& root, bool mainOnly = false)
{
    QFile file(syncLogOf(root));
    QList<QByteArray> lines;
    if (file.open(QIODevice::ReadOnly))
        for (const QByteArray& line : file.readAll().split('\n'))
            if (!line.isEmpty() && (!mainOnly || line.contains(" main ")))
                lines << line;
    return lines;
}

// The slow disk for a process: each sync takes `syncMs`, logged in the root.
void addSlowDisk(QProcessEnvironment& env, const QString& root, int syncMs)
{
    env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(TALQO_SLOW_SYNC));
    env.insert(QStringLiteral("TALQO_SLOW_SYNC_MS"), QString::number(syncMs));
    env.insert(QStringLiteral("TALQO_SYNC_LOG"), syncLogOf(root));
    env.insert(QStringLiteral("TALQO_SYNC_HOLD"), syncHoldOf(root));
    // AddressSanitizer wants its runtime first among the libraries; the preloaded one only waits.
    const QString asan = env.value(QStringLiteral("ASAN_OPTIONS"));
    env.insert(QStringLiteral("ASAN_OPTIONS"), asan + (asan.isEmpty() ? "" : ":") + QStringLiteral("verify_asan_link_order=0"));
}

// Starts the child and waits until it says `line`; on a slow disk where each sync takes `syncMs`.
bool startChild(QProcess& process, const QString& mode, const QString& root, const QString& display, const QByteArray& line,
                int syncMs = 0)
{
    QProcessEnvironment env = environmentFor(root, display);
    env.insert(QLatin1String(kChildVariable), mode);
    if (syncMs > 0)
        addSlowDisk(env, root, syncMs);
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(QCoreApplication::applicationFilePath(), {});
    QByteArray out;
    QDeadlineTimer deadline(kProcessMs);
    while (!out.contains(line + '\n') && !deadline.hasExpired()) {
        if (process.state() == QProcess::NotRunning)
            break;
        process.waitForReadyRead(int(std::min<qint64>(deadline.remainingTime(), 1000)));
        out += process.readAllStandardOutput();
    }
    if (!out.contains(line + '\n'))
        qWarning().noquote() << "child" << mode << "exit" << process.exitCode() << process.readAllStandardError().right(3000);
    return out.contains(line + '\n');
}

// A display server of the child's own where the row takes it away ("display"), else none.
std::unique_ptr<VirtualDisplay> displayFor(const QString& ending)
{
    return ending == QLatin1String("display") ? std::make_unique<VirtualDisplay>(true) : nullptr;
}

// Ends the child as the row says: its display server killed, or a real signal.
void endChild(QProcess& process, const QString& ending, VirtualDisplay* display)
{
    if (display)
        display->crash();
    else
        ::kill(pid_t(process.processId()), ending == QLatin1String("SIGTERM") ? SIGTERM
                                            : ending == QLatin1String("SIGINT") ? SIGINT
                                            : ending == QLatin1String("SIGHUP") ? SIGHUP
                                                                                : SIGKILL);
}

// Whether the child that ended exited with `code`; else what it did, with the end of its log.
QString exitOtherThan(const QProcess& process, int code, const QByteArray& log)
{
    if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == code)
        return {};
    return QStringLiteral("exit status %1, code %2: %3").arg(int(process.exitStatus())).arg(process.exitCode()).arg(QString::fromLocal8Bit(log));
}

// Waits for the child to end: empty when it exited with `code`, else what it did.
QString awaitExit(QProcess& process, int code)
{
    if (!process.waitForFinished(kProcessMs))
        return QStringLiteral("still running after %1 ms").arg(kProcessMs);
    return exitOtherThan(process, code, process.readAllStandardError().right(3000));
}

} // namespace

class EndingsTest : public QObject {
    Q_OBJECT
private slots:
    // What each ending keeps: the question always; what was shown of the answer, marked stopped,
    // whenever the process gets to run its quit path. On a slow disk the question is on it before
    // any of its answer shows: a kill then keeps it.
    void endingKeepsTheQuestion_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("ending");
        QTest::addColumn<int>("exitCode"); // -1: killed
        QTest::addColumn<bool>("slowSync");
        QTest::newRow("SIGTERM") << QStringLiteral("chat") << QStringLiteral("SIGTERM") << 0 << false;
        QTest::newRow("SIGINT") << QStringLiteral("chat") << QStringLiteral("SIGINT") << 0 << false;
        QTest::newRow("SIGHUP") << QStringLiteral("chat") << QStringLiteral("SIGHUP") << 0 << false;
        QTest::newRow("SIGKILL") << QStringLiteral("chat") << QStringLiteral("SIGKILL") << -1 << false;
        // Qt's X11 connection ends the process with exit(1) when the server goes.
        QTest::newRow("display lost") << QStringLiteral("chat") << QStringLiteral("display") << 1 << false;
        QTest::newRow("translator, SIGTERM") << QStringLiteral("translator") << QStringLiteral("SIGTERM") << 0 << false;
        QTest::newRow("SIGKILL on a slow disk") << QStringLiteral("chat") << QStringLiteral("SIGKILL") << -1 << true;
        QTest::newRow("translator, SIGKILL on a slow disk") << QStringLiteral("translator") << QStringLiteral("SIGKILL") << -1 << true;
    }
    void endingKeepsTheQuestion()
    {
        QFETCH(QString, mode);
        QFETCH(QString, ending);
        QFETCH(int, exitCode);
        QFETCH(bool, slowSync);
        QTemporaryDir root;
        prepareRoot(root.path(), kEarlier);
        const auto display = displayFor(ending);
        if (display && display->name().isEmpty())
            QSKIP("no Xvfb to take away");
        QProcess process;
        QVERIFY(startChild(process, mode, root.path(), display ? display->name() : QString(), "shown", slowSync ? kSlowSyncMs : 0));
        const bool translator = mode == QLatin1String("translator");
        const QStringList sent = kEarlier + QStringList{"q:" + kQuestion, QStringLiteral("a!:")};
        // On a slow disk, on it already, the moment the answer shows.
        if (slowSync)
            QCOMPARE(storedRows(root.path(), translator), sent);
        // Else on it while the answer is under way, as fast as the disk.
        QTRY_COMPARE_WITH_TIMEOUT(storedRows(root.path(), translator), sent, kChildWaitMs);

        endChild(process, ending, display.get());
        QVERIFY(process.waitForFinished(kProcessMs));
        const QByteArray log = process.readAllStandardError().right(3000);
        if (exitCode < 0)
            QCOMPARE(process.exitStatus(), QProcess::CrashExit);
        else
            QVERIFY2(exitOtherThan(process, exitCode, log).isEmpty(), qPrintable(exitOtherThan(process, exitCode, log)));

        const QStringList rows = storedRows(root.path(), translator);
        QCOMPARE(rows.size(), kEarlier.size() + 2);
        QCOMPARE(rows.mid(0, kEarlier.size() + 1), sent.mid(0, kEarlier.size() + 1));
        const QString answer = rows.last();
        QVERIFY2(answer.startsWith(QLatin1String("a!:")), qPrintable(answer));
        const QString kept = answer.mid(3);
        if (exitCode < 0)
            QCOMPARE(kept, QString());
        else if (translator)
            QCOMPARE(kept, QStringLiteral("Bonjour"));
        else
            QVERIFY2(kept.size() >= 3 && kept.size() < kLongAnswer.size() && kLongAnswer.startsWith(kept), qPrintable(kept));
        QCOMPARE(syncsOf(root.path(), true), QList<QByteArray>());
    }

    // A launch soon after a window closed mid-answer on a long conversation, while the closing
    // process still saves it: the launch waits for that process to go and opens a window, and the
    // conversation is whole with the question and its stopped answer.
    void relaunchAfterCloseOpensAWindow_data()
    {
        QTest::addColumn<int>("delayMs");
        for (const int delay : {0, 50, 150, 400, 500})
            QTest::addRow("%d ms after the close", delay) << delay;
    }
    void relaunchAfterCloseOpensAWindow()
    {
        QFETCH(int, delayMs);
        QTemporaryDir root;
        QStringList earlier;
        for (int pair = 0; pair < kLongConversation / 2; ++pair)
            earlier << kEarlier.first() << "a:" + QStringLiteral("Answer %1, as long as a real one. ").arg(pair).repeated(kLongAnswerRepeats);
        prepareRoot(root.path(), earlier);
        QProcess closing;
        QVERIFY(startChild(closing, QStringLiteral("close"), root.path(), QString(), "closing"));
        QThread::msleep(ulong(delayMs)); // the row's delay, not a wait for anything

        const QString shot = root.path() + QStringLiteral("/shot.png");
        QProcess launch;
        launch.setProcessEnvironment(environmentFor(root.path(), QString()));
        launch.start(QCoreApplication::applicationDirPath() + QStringLiteral("/../src/talqo"), {QStringLiteral("--snapshot"), shot});
        QVERIFY(launch.waitForFinished(kProcessMs));
        QVERIFY2(launch.exitStatus() == QProcess::NormalExit && launch.exitCode() == 0,
                 launch.readAllStandardError().right(3000).constData());
        QVERIFY2(QFile::exists(shot), launch.readAllStandardError().right(3000).constData());
        QVERIFY(closing.waitForFinished(kProcessMs));
        QCOMPARE(closing.exitCode(), 0);

        const QStringList rows = storedRows(root.path(), false);
        QCOMPARE(rows.size(), kLongConversation + 2);
        QVERIFY(rows.mid(0, kLongConversation) == earlier);
        QCOMPARE(rows.at(kLongConversation), "q:" + kQuestion);
        QVERIFY2(rows.last().startsWith(QLatin1String("a!:")) && rows.last().size() > 3, qPrintable(rows.last()));
    }

    // On a slow disk a quit waits for every save asked for before it, however long the disk takes
    // (it logs how long, past 5 s), and keeps the question and what was shown of its answer. A
    // launch a second after the signal is told that the running one is quitting, outwaits its own
    // 10 s while the saves go on, and then opens a window of its own.
    void quitOnASlowDiskKeepsTheQuestion_data()
    {
        QTest::addColumn<QString>("ending");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("SIGTERM") << QStringLiteral("SIGTERM") << 0;
        QTest::newRow("display lost") << QStringLiteral("display") << 1;
    }
    void quitOnASlowDiskKeepsTheQuestion()
    {
        QFETCH(QString, ending);
        QFETCH(int, exitCode);
        QTemporaryDir root;
        prepareRoot(root.path(), kEarlier);
        const auto display = displayFor(ending);
        if (display && display->name().isEmpty())
            QSKIP("no Xvfb to take away");
        QProcess process;
        QVERIFY(startChild(process, QStringLiteral("hold"), root.path(), display ? display->name() : QString(), "shown", kSlowSyncMs));

        QElapsedTimer quitting;
        quitting.start();
        endChild(process, ending, display.get());
        QThread::msleep(1000); // the row's delay, not a wait for anything
        const QString shot = root.path() + QStringLiteral("/shot.png");
        QProcess launch;
        launch.setProcessEnvironment(environmentFor(root.path(), QString()));
        launch.start(QCoreApplication::applicationDirPath() + QStringLiteral("/../src/talqo"), {QStringLiteral("--snapshot"), shot});

        QVERIFY(process.waitForFinished(kProcessMs));
        const qint64 quitMs = quitting.elapsed();
        const QByteArray log = process.readAllStandardError().right(3000);
        QVERIFY2(exitOtherThan(process, exitCode, log).isEmpty(), qPrintable(exitOtherThan(process, exitCode, log)));
        // The stop's save alone syncs twice after the signal; nothing but the saves holds the quit.
        QVERIFY2(quitMs >= 2 * kSlowSyncMs && quitMs < 2 * kSlowSyncMs + kQuitAfterSavesMs,
                 qPrintable(QStringLiteral("quit in %1 ms: %2").arg(quitMs).arg(QString::fromLocal8Bit(log))));
        QVERIFY2(log.contains("quitting: the saves took"), log.constData());
        qInfo("quit on the slow disk in %lld ms", quitMs);

        QVERIFY(launch.waitForFinished(kProcessMs));
        const QByteArray launchLog = launch.readAllStandardError().right(3000);
        QVERIFY2(launch.exitStatus() == QProcess::NormalExit && launch.exitCode() == 0, launchLog.constData());
        QVERIFY2(launchLog.contains("is quitting: waiting for it to go"), launchLog.constData());
        QVERIFY2(QFile::exists(shot), launchLog.constData());

        const QStringList rows = storedRows(root.path(), false);
        QCOMPARE(rows.size(), kEarlier.size() + 2);
        QCOMPARE(rows.mid(0, kEarlier.size() + 1), kEarlier + QStringList{"q:" + kQuestion});
        const QString kept = rows.last().mid(3);
        QVERIFY2(rows.last().startsWith(QLatin1String("a!:")) && kept.size() >= 3 && kLongAnswer.startsWith(kept),
                 qPrintable(rows.last()));
        QCOMPARE(syncsOf(root.path(), true), QList<QByteArray>());
    }

    // A launch while the running window's Clear is being saved on a slow disk (the save runs on the
    // save queue, the window stays free): the launch is answered at once and brings that window
    // forward. A launch during a quit begun while that save was on its way is told the holder is
    // quitting, waits for it and opens its own window, and so does one made 0.3 s after a signal
    // that reached the holder while its main thread was busy (it had not got to the signal when
    // the launch asked): nothing comes forward once that thread is free again. Either way one
    // window, and exit status 0; the quit takes as long as the save left to do. The slow disk
    // holds the save until the launch has been answered, however long the launch takes to start.
    void launchDuringASlowSave_data()
    {
        QTest::addColumn<bool>("quit");
        QTest::addColumn<int>("delayMs"); // from the signal to the launch, while the holder is busy
        QTest::addColumn<bool>("busy");   // the holder's main thread busy from before the signal until the launch has its answer
        QTest::newRow("after Clear") << false << 0 << false;
        QTest::newRow("during a quit begun while Clear saves") << true << 0 << false;
        QTest::newRow("during a quit begun while the main thread is busy") << true << 300 << true;
    }
    void launchDuringASlowSave()
    {
        QFETCH(bool, quit);
        QFETCH(int, delayMs);
        QFETCH(bool, busy);
        QTemporaryDir root;
        prepareRoot(root.path(), kEarlier);
        QProcess process;
        QVERIFY(startChild(process, QStringLiteral("clear"), root.path(), QString(), "cleared", kShortSyncMs));
        QVERIFY(QFile::exists(syncHoldOf(root.path())));
        QByteArray out;
        if (busy) {
            process.write("busy\n");
            QTRY_VERIFY_WITH_TIMEOUT((out += process.readAllStandardOutput()).contains("busy\n"), kChildWaitMs);
        }
        if (quit) {
            endChild(process, QStringLiteral("SIGTERM"), nullptr);
            if (busy) {
                QThread::msleep(ulong(delayMs)); // the row's delay, not a wait for anything
            } else {
                QByteArray log;
                QTRY_VERIFY_WITH_TIMEOUT((log += process.readAllStandardError()).contains("SIGTERM received: quitting"), kProcessMs);
            }
        }
        const QString shot = root.path() + QStringLiteral("/shot.png");
        QProcess launch;
        launch.setProcessEnvironment(environmentFor(root.path(), QString()));
        launch.start(QCoreApplication::applicationDirPath() + QStringLiteral("/../src/talqo"), {QStringLiteral("--snapshot"), shot});
        QByteArray launchLog;
        if (busy) {
            // Told that the holder is quitting, or (had it not got to the signal) "later" once the
            // holder's listening thread gave up waiting for its main thread.
            QTRY_VERIFY_WITH_TIMEOUT((launchLog += launch.readAllStandardError()).contains("waiting for it to"), kProcessMs);
            process.write("free\n");
        }
        if (quit) {
            QTRY_VERIFY_WITH_TIMEOUT((launchLog += launch.readAllStandardError()).contains("is quitting: waiting for it to go")
                                         || launch.state() == QProcess::NotRunning, kProcessMs);
            QVERIFY2(launchLog.contains("is quitting: waiting for it to go"), launchLog.constData());
            // Nothing but the Clear's save holds the quit (it syncs twice).
            QElapsedTimer quitting;
            quitting.start();
            QVERIFY(QFile::remove(syncHoldOf(root.path())));
            const QString ended = awaitExit(process, 0);
            const qint64 quitMs = quitting.elapsed();
            QVERIFY2(ended.isEmpty(), qPrintable(ended));
            QVERIFY2(quitMs < 2 * kShortSyncMs + kQuitAfterSavesMs, qPrintable(QStringLiteral("quit in %1 ms").arg(quitMs)));
        }
        QVERIFY(launch.waitForFinished(kProcessMs));
        launchLog += launch.readAllStandardError();
        QVERIFY2(launch.exitStatus() == QProcess::NormalExit && launch.exitCode() == 0, launchLog.right(3000).constData());
        if (quit) {
            QVERIFY2(QFile::exists(shot), launchLog.right(3000).constData());
            // The holder went without coming forward: the launch's is the one window.
            QVERIFY2(!(out += process.readAllStandardOutput()).contains("brought forward"), out.constData());
        } else {
            // Brought forward while the Clear's save was still on its way: no window of its own.
            QVERIFY(!QFile::exists(shot));
            QTRY_VERIFY_WITH_TIMEOUT((out += process.readAllStandardOutput()).contains("brought forward"), kChildWaitMs);
            QVERIFY(QFile::remove(syncHoldOf(root.path())));
            endChild(process, QStringLiteral("SIGTERM"), nullptr);
            const QString ended = awaitExit(process, 0);
            QVERIFY2(ended.isEmpty(), qPrintable(ended));
        }
        QCOMPARE(storedRows(root.path(), false), QStringList());
        QCOMPARE(syncsOf(root.path(), true), QList<QByteArray>());
    }

    // The translator's window closed while its first save (the question, which its request waits
    // for) is on a slow disk: the quit keeps the question, and no request reaches the server.
    void translatorClosedDuringItsFirstSaveSendsNothing()
    {
        QTemporaryDir root;
        prepareRoot(root.path(), kEarlier, false);
        QProcess process;
        QVERIFY(startChild(process, QStringLiteral("translator close"), root.path(), QString(), "requests 0", kShortSyncMs));
        const QString ended = awaitExit(process, 0);
        QVERIFY2(ended.isEmpty(), qPrintable(ended));
        QCOMPARE(storedRows(root.path(), true), kEarlier + QStringList({"q:" + kQuestion, QStringLiteral("a!:")}));
        QCOMPARE(syncsOf(root.path(), true), QList<QByteArray>());
    }

    // Saves on a slow disk while a person goes on: what each screen shows and adds to is the newest
    // state this process holds, never the file read back while its save is under way, so every
    // answer is stored, a Clear stays cleared and a reopened role shows its whole answer; the main
    // thread never stalls for the disk (the keychain is read without waiting for its writes); no
    // save syncs on the main thread, and the quit writes the newest state.
    void slowDiskKeepsTheNewest_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("syncMs");
        QTest::addColumn<QString>("file");       // the conversation file looked at
        QTest::addColumn<QStringList>("before"); // what it held before
        QTest::addColumn<QStringList>("stored"); // what it holds after the quit
        QTest::newRow("three writing answers at fsync 3 s")
            << QStringLiteral("writing answers") << 3000 << kWritingFile << QStringList()
            << QStringList{"q:R101", "q:R102", "q:R103"};
        QTest::newRow("Clear all, then an answer")
            << QStringLiteral("writing clear") << 3000 << kWritingFile << QStringList{"q:R102"}
            << QStringList{"q:R103"};
        QTest::newRow("a role reopened during its save")
            << QStringLiteral("role reopen") << 3000 << kRoleFile << QStringList()
            << QStringList{"a:" + kRoleTips, "q:First question", "a:First answer", "q:Second question", "a:Second answer"};
        QTest::newRow("the identifier read during keychain writes at fsync 4 s")
            << QStringLiteral("keychain") << 4000 << QString() << QStringList() << QStringList();
    }
    void slowDiskKeepsTheNewest()
    {
        QFETCH(QString, mode);
        QFETCH(int, syncMs);
        QFETCH(QString, file);
        QFETCH(QStringList, before);
        QFETCH(QStringList, stored);
        QTemporaryDir root;
        prepareRoot(root.path(), kEarlier);
        if (!before.isEmpty()) {
            onRoot(root.path(), [&before, &file] { QVCategorySaveReadTool::saveModels(chatrecords::make(before), file); });
        }
        QProcess process;
        QVERIFY(startChild(process, mode, root.path(), QString(), "stored", syncMs));
        QFile stall(root.path() + QLatin1Char('/') + kStallFile);
        QVERIFY(stall.open(QIODevice::ReadOnly));
        const qint64 stalledMs = stall.readAll().toLongLong();
        qInfo("longest stall of the main thread: %lld ms", stalledMs);
        endChild(process, QStringLiteral("SIGTERM"), nullptr);
        const QString ended = awaitExit(process, 0);
        QVERIFY2(ended.isEmpty(), qPrintable(ended));
        QVERIFY2(stalledMs < kLongestStallMs, qPrintable(QStringLiteral("the main thread stalled %1 ms").arg(stalledMs)));
        QVERIFY2(!syncsOf(root.path()).isEmpty(), "the slow disk saw no sync");
        QCOMPARE(syncsOf(root.path(), true), QList<QByteArray>());
        if (!file.isEmpty())
            QCOMPARE(storedRowsOf(root.path(), file), stored);
        else
            onRoot(root.path(), [] {
                QCOMPARE(kit::FileKeychain().password(QVUserInfo::keychainService(), QStringLiteral("userUUID")),
                         QStringLiteral("user-3"));
            });
    }

    // A settings save that failed (a full disk) is kept: the quit writes it again on the save queue,
    // or gives it up there with one warning, before the data root's lock goes. A launch made at once
    // in another language then stores its own setting, which nothing of the quitting process
    // writes over, and no save syncs on the main thread.
    void failedSettingsSaveThenQuitAndALaunch_data()
    {
        QTest::addColumn<bool>("roomAgain");
        QTest::newRow("room again before the quit") << true;
        QTest::newRow("the disk still full at the quit") << false;
    }
    void failedSettingsSaveThenQuitAndALaunch()
    {
        QFETCH(bool, roomAgain);
        QTemporaryDir root;
        prepareRoot(root.path(), kEarlier);
        const QString full = root.path() + QStringLiteral("/disk-full");
        QFile marker(full);
        QVERIFY(marker.open(QIODevice::WriteOnly));
        marker.close();
        const QString talqo = QCoreApplication::applicationDirPath() + QStringLiteral("/../src/talqo");
        QProcess holder;
        QProcessEnvironment env = environmentFor(root.path(), QString());
        addSlowDisk(env, root.path(), kShortSyncMs / 3);
        // A full disk while the marker is there.
        env.insert(QStringLiteral("TALQO_SYNC_FAIL_WHILE"), full);
        holder.setProcessEnvironment(env);
        holder.start(talqo, {});
        // The launch's save of the settings (its language, its count) fails.
        QByteArray log;
        QTRY_VERIFY_WITH_TIMEOUT((log += holder.readAllStandardError()).contains(".plist (sync: "), kChildWaitMs);
        if (roomAgain)
            QVERIFY(QFile::remove(full));
        endChild(holder, QStringLiteral("SIGTERM"), nullptr);
        QProcess launch;
        QProcessEnvironment chinese = environmentFor(root.path(), QString());
        chinese.insert(QStringLiteral("TALQO_LANGUAGES"), QStringLiteral("zh-Hans-CN"));
        launch.setProcessEnvironment(chinese);
        const QString shot = root.path() + QStringLiteral("/shot.png");
        launch.start(talqo, {QStringLiteral("--snapshot"), shot});
        QVERIFY(holder.waitForFinished(kProcessMs));
        log += holder.readAllStandardError();
        QVERIFY2(exitOtherThan(holder, 0, log).isEmpty(), qPrintable(exitOtherThan(holder, 0, log.right(3000))));
        QVERIFY(launch.waitForFinished(kProcessMs));
        QVERIFY2(launch.exitStatus() == QProcess::NormalExit && launch.exitCode() == 0, launch.readAllStandardError().right(3000).constData());
        QVERIFY(QFile::exists(shot));
        QCOMPARE(log.contains("could not be written in"), !roomAgain);
        QCOMPARE(syncsOf(root.path(), true), QList<QByteArray>());
        QString language;
        onRoot(root.path(), [&language] {
            language = kit::UserDefaults::standardUserDefaults().stringForKey(QStringLiteral("configurationLanguage"));
        });
        QCOMPARE(language, QStringLiteral("zh-Hans"));
    }

    // A session of use on a slow disk (a question and its answer, Clear, a role's greeting, the
    // translator's login kept in the keychain, the quit): every save syncs off the main thread.
    void noSyncOnTheMainThread()
    {
        QTemporaryDir root;
        prepareRoot(root.path(), kEarlier, false);
        QProcess process;
        QVERIFY(startChild(process, QStringLiteral("session"), root.path(), QString(), "session", kShortSyncMs / 3));
        endChild(process, QStringLiteral("SIGTERM"), nullptr);
        const QString ended = awaitExit(process, 0);
        QVERIFY2(ended.isEmpty(), qPrintable(ended));
        // Chat, Clear, greeting, question, keychain, answer: each save syncs its file and folder.
        QVERIFY2(syncsOf(root.path()).size() >= 10, syncsOf(root.path()).join('\n').constData());
        QCOMPARE(syncsOf(root.path(), true), QList<QByteArray>());
        QStringList identifier;
        onRoot(root.path(), [&identifier] {
            identifier << kit::Keychain::passwordForService(QVUserInfo::keychainService(), QStringLiteral("userUUID")).value_or(QString());
        });
        QVERIFY(!identifier.constFirst().isEmpty());
        QCOMPARE(storedRows(root.path(), false), QStringList());
    }
};

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsSet(kChildVariable))
        return child(argc, argv);
    QCoreApplication app(argc, argv);
    EndingsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_endings.moc"
