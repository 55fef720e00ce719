#include "bench/StoredAnswers.h"
#include "app/QVNavigationController.h"
#include "app/QVTabBarController.h"
#include "chat/QVBubbleTableViewCell.h"
#include "chat/QVMavroViewController.h"
#include "model/QVSaveReadChatTool.h"
#include "model/QVSaveReadLanguageTool.h"
#include "model/QVSaveReadToolboxTool.h"
#include "support/ChatRecords.h"
#include "support/Drawn.h"
#include "support/Snapshot.h"
#include "support/StallWatch.h"
#include "support/TempHome.h"
#include "support/Touch.h"
#include "support/WaitBounds.h"
#include "toolbox/QVToolboxChatViewController.h"
#include "translator/QVTranslatorViewController.h"

#include "kit/ui/Button.h"
#include "kit/text/Font.h"
#include "kit/ui/TabBar.h"
#include "kit/ui/TableView.h"
#include "kit/ui/Window.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QThreadPool>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// About 17.6 million points of lines: taller than any widget may be (16,777,215 pixels).
const QString kTallAnswer = QStringLiteral("x\n").repeated(1'050'000);

// `unit` `count` times, each followed by its number: no two paragraphs alike.
QString numbered(const QString& unit, int count)
{
    QString text;
    for (int i = 0; i < count; ++i)
        text += unit + QString::number(i);
    return text;
}

constexpr int kOtherTab = 0;
constexpr int kChatTab = 2;

enum class Screen { Chat, Toolbox, Translator };

} // namespace
Q_DECLARE_METATYPE(Screen)
namespace {

QRect inWindow(const QWidget* widget) { return {widget->mapTo(widget->window(), QPoint(0, 0)), widget->size()}; }

} // namespace

class TallRowsTest final : public QObject {
    Q_OBJECT
    std::unique_ptr<TempHome> home;
    std::unique_ptr<kit::Window> window;
    QPointer<kit::ViewController> root;

private slots:
    void init()
    {
        home = TempHome::withLanguage(QStringLiteral("en"));
        kit::View::setAnimationsEnabled(true);
    }
    void cleanup()
    {
        delete root.data();
        window.reset();
        QThreadPool::globalInstance()->waitForDone();
        home.reset();
    }

    // A stored conversation whose last answer is taller than a widget can be opens at its end
    // with that answer's bubble drawn, cut, above its copy icon; the icon copies the whole
    // answer, and the rows before it are drawn too.
    void storedTallAnswer_data()
    {
        QTest::addColumn<Screen>("screen");
        QTest::newRow("AI chat") << Screen::Chat;
        QTest::newRow("toolbox chat") << Screen::Toolbox;
        QTest::newRow("translator") << Screen::Translator;
    }
    void storedTallAnswer()
    {
        QFETCH(Screen, screen);
        const QVChatModels records = chatrecords::make({"q:first question", "a:first answer", "q:tall", "a:" + kTallAnswer});
        QVChatInputScreen* chat = open(screen, records);
        kit::TableView* table = chat->chatTabV;
        const auto cellAt = [table](int row) {
            return qobject_cast<QVBubbleTableViewCell*>(table->cellForRowAtIndexPath(kit::IndexPath::forRow(row, 0)));
        };
        QTRY_VERIFY(cellAt(3) && !cellAt(0));
        QVBubbleTableViewCell* tall = cellAt(3);
        QVERIFY(tall->copyButton->isVisibleTo(tall));
        const QRect copyIcon = inWindow(tall->copyButton);
        QVERIFY2(inWindow(table).contains(copyIcon), qPrintable(QString::number(copyIcon.y())));
        const QString name = QTest::currentDataTag();
        saveSnapshot(window.get(), "tall-answer-end-" + name);
        QTRY_VERIFY(drawnIn(window->grab().toImage(), copyIcon));
        // The bubble's last lines, just above the icon.
        QVERIFY(drawnIn(window->grab().toImage(), {inWindow(tall->contentButton).x(), copyIcon.y() - 80, 40, 100}));

        QGuiApplication::clipboard()->clear();
        touch::tap(tall->copyButton, QPoint(10, 10));
        QTRY_COMPARE(QGuiApplication::clipboard()->text().size(), kTallAnswer.size());
        QCOMPARE(QGuiApplication::clipboard()->text(), kTallAnswer);

        table->scrollToRowAtIndexPath(kit::IndexPath::forRow(0, 0), kit::TableView::ScrollPosition::Top, false);
        QTRY_VERIFY(cellAt(1));
        saveSnapshot(window.get(), "tall-answer-top-" + name);
        QTRY_VERIFY(drawnIn(window->grab().toImage(), inWindow(cellAt(1)->contentButton)));
    }


    // A long stored answer is broken into lines once, on the queue that measures its row: neither
    // the chat's first paint nor its tab opened again after another tab's texts took the line
    // caches breaks it again (the main thread's count of characters given to the line breaker).
    void longAnswerBrokenOnce_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::newRow("words, emoji, Chinese") << numbered(QStringLiteral("\nWords with 🎉 emoji 👩‍👩‍👧‍👦 and 中文的句子，还有更多。"), 1500);
        QTest::newRow("Hebrew and Arabic") << numbered(QStringLiteral(" שלום עולם, עוד 3.5 مرحبا بالعالم في عام "), 1500);
        QTest::newRow("combining marks") << numbered(QStringLiteral(" a") + QString(QChar(0x0301)).repeated(25) + QStringLiteral("b"), 2000);
        QTest::newRow("Chinese without spaces") << numbered(QStringLiteral("床前明月光，疑是地上霜。舉頭望明月，低頭思故鄉。"), 2000);
    }
    void longAnswerBrokenOnce()
    {
        QFETCH(QString, answer);
        const auto broken = [] { return kit::Font::breakStatsOfThisThread().characters; };
        QVSaveReadChatTool::saveModels(chatrecords::make({"q:a long one", "a:" + answer}));
        const qint64 before = broken();
        openTabs();
        QVMavroViewController* chat = chatTab();
        QVERIFY(chat);
        auto* tabs = qobject_cast<QVTabBarController*>(root.data());
        QTRY_VERIFY_WITH_TIMEOUT(bubbleDrawn(1), waits::bound(30000));
        QVERIFY2(broken() - before < answer.size() / 10, qPrintable(QString::number(broken() - before)));
        for (int trip = 0; trip < 2; ++trip) {
            const kit::Rect other = tabs->tabBar()->itemFrame(kOtherTab);
            touch::tap(tabs->tabBar(), QPoint(int(other.midX()), int(other.midY())));
            QTRY_VERIFY(!chat->view()->isVisible());
            window->grab();
            const qint64 away = broken();
            const kit::Rect item = tabs->tabBar()->itemFrame(kChatTab);
            touch::tap(tabs->tabBar(), QPoint(int(item.midX()), int(item.midY())));
            QTRY_VERIFY(bubbleDrawn(1));
            QVERIFY2(broken() - away < answer.size() / 10, qPrintable(QString::number(broken() - away)));
        }
        saveSnapshot(window.get(), QStringLiteral("long-answer-") + QString::fromLatin1(QTest::currentDataTag()));
    }

    // A stored answer of one long paragraph with emoji (just under the length the text layer gives
    // Qt a window at a time) opens without the main thread laying it out: its row's lines were
    // broken on a worker, and Qt's layout of the paragraph is kept with them and drawn from. The
    // main thread's count of characters Qt laid out again to draw them, and its longest turn of
    // work (its own time, not a busy machine's) against the bound for opening a chat.
    void storedParagraphOpensWithoutLayingItOut_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::newRow("emoji") << answerOfKind(7, kParagraphAnswerLength);
        QTest::newRow("words with emoji") << answerOfKind(8, kParagraphAnswerLength);
        // Drawn from the right of the bubble: from the layout kept all the same.
        const QString hebrew = QStringLiteral("\u05E9\u05DC\u05D5\u05DD \U0001F600 \u05E2\u05D5\u05DC\u05DD, \U0001F389 ");
        QTest::newRow("right to left with emoji") << hebrew.repeated(kParagraphAnswerLength / hebrew.size());
    }
    void storedParagraphOpensWithoutLayingItOut()
    {
        QFETCH(QString, answer);
        constexpr qint64 kOpeningMs = 300;
        QVERIFY(!answer.contains(QLatin1Char('\n')) && answer.size() > kParagraphAnswerLength * 9 / 10);
        // What any first screen of a process pays once (fonts, the emoji face, pictures).
        QVSaveReadChatTool::saveModels(chatrecords::make({"q:a short one", "a:with an emoji 🎉"}));
        openTabs();
        QTRY_VERIFY(bubbleDrawn(1));
        delete root.data();
        window.reset();
        QThreadPool::globalInstance()->waitForDone();

        QVSaveReadChatTool::saveModels(chatrecords::make({"q:a long one", "a:" + answer}));
        const auto laidOutToDraw = [] { return kit::Font::breakStatsOfThisThread().laidOutToDraw; };
        const qint64 before = laidOutToDraw();
        StallWatch watch;
        openTabs();
        QTRY_VERIFY_WITH_TIMEOUT(bubbleDrawn(1), waits::bound(30000));
        window->grab();
        saveSnapshot(window.get(), QStringLiteral("one-paragraph-") + QString::fromLatin1(QTest::currentDataTag()));
        QVERIFY2(laidOutToDraw() - before < answer.size() / 10, qPrintable(QString::number(laidOutToDraw() - before)));
        QVERIFY2(watch.longestStallMs() <= waits::bound(kOpeningMs), qPrintable(QString::number(watch.longestStallMs())));
    }

private:
    // The tab bar, opening on the AI chat, as a launch shows it.
    void openTabs()
    {
        window = std::make_unique<kit::Window>();
        auto* tabs = new QVTabBarController;
        root = tabs;
        window->setRootViewController(tabs);
        window->makeKeyAndVisible();
    }
    QVMavroViewController* chatTab() const
    {
        auto* tabs = qobject_cast<QVTabBarController*>(root.data());
        auto* navigation = tabs ? qobject_cast<kit::NavigationController*>(tabs->viewControllers()[kChatTab]) : nullptr;
        return navigation ? qobject_cast<QVMavroViewController*>(navigation->topViewController()) : nullptr;
    }
    // Whether the chat tab's row `row` shows its bubble, drawn.
    bool bubbleDrawn(int row) const
    {
        QVMavroViewController* chat = chatTab();
        auto* cell = chat ? qobject_cast<QVBubbleTableViewCell*>(chat->chatTabV->cellForRowAtIndexPath(kit::IndexPath::forRow(row, 0)))
                          : nullptr;
        return cell && drawnIn(window->grab().toImage(), inWindow(cell->contentButton).intersected(window->rect()));
    }
    template <class ChatScreen> ChatScreen* asRoot(ChatScreen* screen, kit::ViewController** shown)
    {
        root = *shown = screen;
        window->setRootViewController(screen);
        return screen;
    }
    QVChatInputScreen* open(Screen screen, const QVChatModels& records)
    {
        window = std::make_unique<kit::Window>();
        QVChatInputScreen* chat = nullptr;
        kit::ViewController* shown = nullptr;
        switch (screen) {
        case Screen::Chat:
            QVSaveReadChatTool::saveModels(records);
            chat = asRoot(new QVMavroViewController, &shown);
            break;
        case Screen::Toolbox: {
            QVSaveReadToolboxTool::saveModels(records, QStringLiteral("boxPPT"));
            auto* box = new QVToolboxChatViewController;
            box->plistName = QStringLiteral("boxPPT");
            chat = box;
            shown = box;
            auto* navigation = new QVNavigationController(new kit::ViewController);
            root = navigation;
            window->setRootViewController(navigation);
            navigation->pushViewController(box, false);
            break;
        }
        case Screen::Translator:
            QVSaveReadLanguageTool::saveModels(records);
            chat = asRoot(new QVTranslatorViewController, &shown);
            break;
        }
        window->makeKeyAndVisible();
        [&] { QTRY_VERIFY(shown->isAppeared()); }();
        // The stored rows are in once the table holds the tall one.
        [&] { QTRY_VERIFY_WITH_TIMEOUT(chat->chatTabV->numberOfRowsInSection(0) >= int(records.size()), waits::bound(30000)); }();
        return chat;
    }
};

QTEST_MAIN(TallRowsTest)
#include "tst_tallrows.moc"
