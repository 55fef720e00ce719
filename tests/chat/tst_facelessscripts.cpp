// Answers in scripts no face on the machine draws (run with a font configuration that holds one
// Latin face: tests/support/fonts/latin-only.conf), as Qt's box engine shapes them: a stored answer
// opens the chat and is drawn, and a writing form's history shows it, without a fault.
#include "app/QVNavigationController.h"
#include "app/QVTabBarController.h"
#include "chat/QVBubbleTableViewCell.h"
#include "chat/QVMavroViewController.h"
#include "model/QVSaveReadChatTool.h"
#include "support/ChatRecords.h"
#include "support/Drawn.h"
#include "support/Snapshot.h"
#include "support/TempHome.h"
#include "support/WaitBounds.h"
#include "writing/QVCategoryHIstoryViewController.h"
#include "writing/QVHIstoryDetailViewController.h"
#include "writing/QVResultTextView.h"

#include "kit/text/Font.h"
#include "kit/ui/Button.h"
#include "kit/ui/Label.h"
#include "kit/ui/TableView.h"
#include "kit/ui/Window.h"

#include <QFontDatabase>
#include <QLoggingCategory>
#include <QThreadPool>
#include <QtTest>

namespace {

constexpr int kChatTab = 2;

QRect inWindow(const QWidget* widget) { return {widget->mapTo(widget->window(), QPoint(0, 0)), widget->size()}; }

// Words of the script, lines ending in a mark or a sign, a few paragraphs of them.
QString answerIn(const QString& words)
{
    QString text;
    for (int i = 0; i < 12; ++i)
        text += words + (i % 4 == 3 ? QStringLiteral("\n") : QStringLiteral(" ")) + QString::number(i) + QLatin1Char(' ');
    return text + words;
}

} // namespace

class FacelessScriptsTest final : public QObject {
    Q_OBJECT
    std::unique_ptr<TempHome> home;

private slots:
    void initTestCase()
    {
        // Qt says so for each face it looks at for a script none draws.
        QLoggingCategory::setFilterRules(QStringLiteral("qt.text.font.db.warning=false"));
    }
    void init() { home = TempHome::withLanguage(QStringLiteral("en")); }
    void cleanup()
    {
        QThreadPool::globalInstance()->waitForDone();
        home.reset();
    }

    void storedAnswerOpens_data()
    {
        QTest::addColumn<QString>("words");
        QTest::newRow("Hindi") << QStringLiteral("नमस्ते दुनिया, यह एक उत्तर है। कि");
        QTest::newRow("Bengali") << QStringLiteral("হ্যালো বিশ্ব, এটি একটি উত্তর। কি");
        QTest::newRow("Tamil") << QStringLiteral("வணக்கம் உலகம், இது ஒரு பதில். கி");
        QTest::newRow("Gujarati") << QStringLiteral("નમસ્તે દુનિયા, આ એક જવાબ છે. કિ");
        QTest::newRow("Malayalam") << QStringLiteral("ഹലോ ലോകം, ഇതൊരു ഉത്തരമാണ്. കി");
        QTest::newRow("Thaana") << QStringLiteral("ހެލޯ ދުނިޔެ، މިއީ ޖަވާބެކެވެ. ކި");
        QTest::newRow("Khmer") << QStringLiteral("សួស្តី​ពិភពលោក នេះ​ជា​ចម្លើយ។ កិ");
        QTest::newRow("Syriac") << QStringLiteral("ܫܠܡܐ ܥܠܡܐ، ܗܢܐ ܦܘܢܝܐ ܗܘ. ܟܼ");
        QTest::newRow("Sinhala") << QStringLiteral("හෙලෝ ලෝකය, මෙය පිළිතුරකි. කි");
        QTest::newRow("Telugu") << QStringLiteral("హలో ప్రపంచం, ఇది ఒక సమాధానం. కి");
        QTest::newRow("Oriya") << QStringLiteral("ନମସ୍କାର ବିଶ୍ୱ, ଏହା ଏକ ଉତ୍ତର। କି");
        QTest::newRow("Gurmukhi") << QStringLiteral("ਸਤ ਸ੍ਰੀ ਅਕਾਲ ਦੁਨੀਆ, ਇਹ ਜਵਾਬ ਹੈ। ਕਿ");
        QTest::newRow("Arabic") << QStringLiteral("مرحبا بالعالم، هذا جواب. كِ");
        QTest::newRow("Hebrew") << QStringLiteral("שלום עולם, זו תשובה. כְּ");
    }
    // The chat opens on the stored answer, laid out on the measuring thread and drawn on the
    // main one; the writing history's detail shows it.
    void storedAnswerOpens()
    {
        QFETCH(QString, words);
        const QString answer = answerIn(words);
        // No face draws the script: its glyphs come from Qt's box engine.
        QVERIFY(QFontDatabase::families(QFontDatabase::Devanagari).isEmpty());
        QVSaveReadChatTool::saveModels(chatrecords::make({"q:an answer, please", "a:" + answer}));
        {
            kit::Window window;
            auto* tabs = new QVTabBarController;
            window.setRootViewController(tabs);
            window.makeKeyAndVisible();
            auto* chat = qobject_cast<QVMavroViewController*>(
                qobject_cast<kit::NavigationController*>(tabs->viewControllers()[kChatTab])->topViewController());
            QVERIFY(chat);
            const auto bubbleDrawn = [&] {
                auto* cell = qobject_cast<QVBubbleTableViewCell*>(
                    chat->chatTabV->cellForRowAtIndexPath(kit::IndexPath::forRow(1, 0)));
                return cell && cell->contentButton->currentTitle() == answer
                       && drawnIn(window.grab().toImage(), inWindow(cell->contentButton).intersected(window.rect()));
            };
            QTRY_VERIFY_WITH_TIMEOUT(bubbleDrawn(), waits::bound(30000));
            saveSnapshot(&window, QStringLiteral("faceless-chat-") + QString::fromLatin1(QTest::currentDataTag()));
            delete tabs;
        }
        QThreadPool::globalInstance()->waitForDone();

        kit::Window window;
        auto* detail = new QVHIstoryDetailViewController;
        detail->model = chatrecords::make({"a:" + answer}).front();
        detail->model->title = words;
        QVNavigationController navigation(new QVCategoryHIstoryViewController);
        window.setRootViewController(&navigation);
        window.makeKeyAndVisible();
        navigation.pushViewController(detail, false);
        QTRY_VERIFY(detail->isAppeared());
        QCOMPARE(detail->headContentL->text(), answer);
        QVERIFY(drawnIn(window.grab().toImage(), inWindow(detail->headContentL).intersected(window.rect())));
        saveSnapshot(&window, QStringLiteral("faceless-history-") + QString::fromLatin1(QTest::currentDataTag()));
        navigation.popViewControllerAnimated(false);
    }
};

QTEST_MAIN(FacelessScriptsTest)
#include "tst_facelessscripts.moc"
