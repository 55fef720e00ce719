#include "app/QVNavigationController.h"
#include "chat/QVBubbleTableViewCell.h"
#include "chat/QVMavroViewController.h"
#include "model/QVSaveReadChatTool.h"
#include "model/QVSaveReadLanguageTool.h"
#include "model/QVSaveReadToolboxTool.h"
#include "support/ChatRecords.h"
#include "support/Drawn.h"
#include "support/Snapshot.h"
#include "support/TempHome.h"
#include "support/Touch.h"
#include "toolbox/QVToolboxChatViewController.h"
#include "translator/QVTranslatorViewController.h"

#include "kit/ui/Button.h"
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

private:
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
        [&] { QTRY_VERIFY_WITH_TIMEOUT(chat->chatTabV->numberOfRowsInSection(0) >= int(records.size()), 30000); }();
        return chat;
    }
};

QTEST_MAIN(TallRowsTest)
#include "tst_tallrows.moc"
