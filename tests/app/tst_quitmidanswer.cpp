// Closing the window while an answer is under way, as a window manager closes it: the application
// quits, and the conversation file holds the question and what was shown of the answer, marked
// as stopped, when the run loop returns. The AI chat, a toolbox chat and the translator; and a
// writing form, which files finished answers only.
#include "translator/TranslatorFixture.h"
#include "writing/FormFixture.h"

#include "app/QVNavigationController.h"
#include "chat/QVChatFrameModel.h"
#include "chat/QVMavroViewController.h"
#include "model/QVSaveReadChatTool.h"
#include "model/QVSaveReadToolboxTool.h"
#include "support/Keys.h"
#include "support/Touch.h"
#include "support/WaitBounds.h"
#include "toolbox/QVToolboxChatViewController.h"
#include "widgets/QVTextView.h"
#include "writing/QVNormalContentViewController.h"

#include "kit/core/AtomicFile.h"
#include "kit/core/Termination.h"
#include "kit/ui/ViewController.h"

#include <QWindow>

using namespace translatortest;

namespace {

const QString kChatPath = QStringLiteral("/rpc/2.0/ai_custom/v1/wenxinworkshop/chat/eb-instant");
const QString kLongAnswer = QStringLiteral("An answer long enough to be typed out for many seconds, one character "
                                           "every twentieth of a second, far longer than this test waits for it. ")
                                  .repeated(3);
const QString kToolboxFile = QStringLiteral("boxPPT");
const QString kToolboxTips = QStringLiteral("Please enter the outline of the PPT to be written");
// Far beyond a quit; only a run loop that a close does not end waits for it.
constexpr int kQuitWatchdogMs = waits::bound(20000);
constexpr int kNotQuit = 99;

// The records of rows on screen (or in a file) as short texts; "none" without a file.
QStringList describeRows(const std::optional<QVChatModels>& records)
{
    return records ? chatrecords::describe(*records) : QStringList{QStringLiteral("none")};
}

template <class Frames>
QVChatModels recordsOf(const Frames& frames)
{
    QVChatModels out;
    for (const auto& frame : frames)
        out.push_back(frame->chatModel());
    return out;
}

// Runs the application's loop, in which the window gets a close from the window system (what a
// window manager's close button sends), and returns the loop's exit status.
int closeAndRunUntilQuit(kit::Window* window)
{
    QTimer::singleShot(0, window, [window] { window->windowHandle()->close(); });
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(kNotQuit); });
    watchdog.start(kQuitWatchdogMs);
    return QCoreApplication::exec();
}

} // namespace

class TestQuitMidAnswer : public QObject, private Fixture {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(startAll());
        QVERIFY(QGuiApplication::quitOnLastWindowClosed());
    }
    void cleanupTestCase() { stopAll(); }
    void init()
    {
        kit::Termination::resetForTesting(); // the previous case quit
        freshCase();
        kit::Keychain::setPassword(QStringLiteral("user-1"), QVUserInfo::keychainService(), QStringLiteral("userUUID"));
    }
    void cleanup()
    {
        delete navigation.data();
        endCase();
    }

    void closedWhileAnswering_data()
    {
        QTest::addColumn<QString>("screenName");
        QTest::addColumn<bool>("partShown"); // the close comes once part of the answer is shown
        QTest::newRow("AI chat, typing out") << QStringLiteral("chat") << true;
        QTest::newRow("AI chat, waiting for the answer") << QStringLiteral("chat") << false;
        QTest::newRow("toolbox chat, typing out") << QStringLiteral("toolbox") << true;
        QTest::newRow("translator, streaming") << QStringLiteral("translator") << true;
        QTest::newRow("translator, waiting for the stream") << QStringLiteral("translator") << false;
    }
    void closedWhileAnswering()
    {
        QFETCH(QString, screenName);
        QFETCH(bool, partShown);
        const QString question = QStringLiteral("Tell me");
        QStringList before; // the rows before the question
        std::function<QStringList()> shownRows;
        std::function<QStringList()> storedRows;
        std::function<QString()> shownAnswer;
        kit::TextView* input = nullptr;
        if (screenName == QLatin1String("translator")) {
            server.setReply(kStreamPath, events(partShown ? QStringList{"Bon", "jour"} : QStringList{}, true));
            open();
            before = welcome();
            shownRows = [this] { return rows(); };
            storedRows = [] { return stored(); };
            shownAnswer = [this] { return screen->emptyModel->content; };
            input = screen->chatTextV;
        } else {
            server.setReply(kChatPath, formfixture::answer(kLongAnswer, partShown ? 0 : kQuitWatchdogMs));
            QVChatRoadScreen* road = nullptr;
            if (screenName == QLatin1String("chat")) {
                auto* chat = new QVMavroViewController;
                openAsRoot(chat);
                QTRY_VERIFY_WITH_TIMEOUT(chat->rightButton->isUserInteractionEnabled(), waits::kLoadMs); // the stored rows are in
                road = chat;
                storedRows = [] { return describeRows(QVSaveReadChatTool::readModels()); };
            } else {
                auto* chat = new QVToolboxChatViewController;
                chat->toolBoxContentPrefix = QStringLiteral("Outline: ");
                chat->toolBoxContentTips = kToolboxTips;
                chat->plistName = kToolboxFile;
                openPushed(chat);
                before = QStringList{"a:" + kToolboxTips};
                road = chat;
                storedRows = [] { return describeRows(QVSaveReadToolboxTool::readModels(kToolboxFile)); };
            }
            QPointer<QObject> alive(dynamic_cast<QObject*>(road));
            shownRows = [alive, road] { return alive ? chatrecords::describe(recordsOf(road->sendFrameModels)) : QStringList(); };
            shownAnswer = [alive, road] { return alive ? road->emptyModel->content : QString(); };
            input = road->chatTextV;
        }
        QVERIFY(keys::clickAndType(input, question));
        keys::press(window.get(), Qt::Key_Return);
        QCOMPARE(shownRows().mid(0, before.size() + 1), before + QStringList{"q:" + question});
        // Part shown: the streamed pieces (the stream stays open), or a few characters typed out.
        if (partShown && screenName == QLatin1String("translator"))
            QTRY_COMPARE_WITH_TIMEOUT(shownAnswer(), QStringLiteral("Bonjour"), waits::bound(10000));
        else if (partShown)
            QTRY_VERIFY_WITH_TIMEOUT(shownAnswer().size() >= 3, waits::bound(10000));
        const QStringList storedBefore = storedRows();

        QCOMPARE(closeAndRunUntilQuit(window.get()), 0);
        QVERIFY(!window->isVisible());
        const QString shown = shownAnswer();
        if (partShown) {
            QVERIFY(shown.size() >= 3);
            if (screenName == QLatin1String("translator"))
                QCOMPARE(shown, QStringLiteral("Bonjour"));
            else
                QVERIFY2(kLongAnswer.startsWith(shown) && shown.size() < kLongAnswer.size(), qPrintable(shown));
        } else {
            QCOMPARE(shown, QString());
        }
        const QStringList expected = before + QStringList{"q:" + question, "a!:" + shown};
        QCOMPARE(shownRows(), expected);
        // Written by the time the loop returns: no wait for a queue here.
        QVERIFY(kit::AtomicFile::waitForAllReserved(0));
        // The question is on disk since it was sent; the quit adds what was shown of its answer.
        QCOMPARE(storedBefore, before + QStringList({"q:" + question, QStringLiteral("a!:")}));
        QCOMPARE(storedRows(), expected);
    }

    // A writing form files a result only once it is whole: a close while it is typed out files
    // nothing, as leaving the form does.
    void formFilesNothingWhenClosedWhileTypingOut()
    {
        server.setReply(kChatPath, formfixture::answer(kLongAnswer));
        auto* form = new QVNormalContentViewController;
        form->type = 2;
        openPushed(form);
        QVERIFY(keys::clickAndType(form->inputTextV, QStringLiteral("A text to sum up")));
        touch::tap(form->createBtn, form->createBtn->rect().center());
        QTRY_VERIFY_WITH_TIMEOUT(form->busy && form->resultTextV->text().size() >= 3, waits::bound(10000));

        QCOMPARE(closeAndRunUntilQuit(window.get()), 0);
        QVERIFY(kit::AtomicFile::waitForAllReserved(0));
        QCOMPARE(formfixture::history(QStringLiteral("zongjie")), QStringList{QStringLiteral("none")});
    }

private:
    void openAsRoot(kit::ViewController* root)
    {
        window = std::make_unique<kit::Window>();
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }
    void openPushed(kit::ViewController* pushed)
    {
        navigation = new QVNavigationController(new kit::ViewController);
        openAsRoot(navigation);
        navigation->pushViewController(pushed, false);
        QTRY_VERIFY(pushed->isAppeared());
    }

    QPointer<QVNavigationController> navigation;
};

QTEST_MAIN(TestQuitMidAnswer)
#include "tst_quitmidanswer.moc"
