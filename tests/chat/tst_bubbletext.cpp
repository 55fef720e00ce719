// A bubble's text at every layout of its row: typed out, another row added, the screen opened
// again. The same paragraph is drawn whole, in the same pixels, in the AI chat, the toolbox chat
// and the translator. Run with the Latin faces first and (as <test>_zh-Hans) the Chinese ones.
#include "app/AppDelegate.h"
#include "app/QVNavigationController.h"
#include "chat/QVBubbleTableViewCell.h"
#include "chat/QVMavroViewController.h"
#include "services/QVLayout.h"
#include "services/QVNetworkAvailable.h"
#include "support/AnimationsOn.h"
#include "support/Keys.h"
#include "support/ServiceSettings.h"
#include "support/Snapshot.h"
#include "support/TempHome.h"
#include "support/WaitBounds.h"
#include "toolbox/QVToolboxChatViewController.h"
#include "tools/devserver/DevServer.h"
#include "translator/QVTranslatorViewController.h"

#include "kit/core/Locale.h"
#include "kit/media/AudioBackend.h"
#include "kit/testing/ScriptedAudioBackend.h"
#include "kit/ui/Button.h"
#include "kit/ui/Label.h"
#include "kit/ui/TableView.h"
#include "kit/ui/TextView.h"
#include "kit/ui/Window.h"

#include <QJsonObject>
#include <QThreadPool>
#include <QtTest>

namespace {

const QString kChatPath = QStringLiteral("/rpc/2.0/ai_custom/v1/wenxinworkshop/chat/eb-instant");
const QString kStreamPath = QStringLiteral("/chat/streaming_completion/translator");

// About five lines that fill a bubble's width; "lazy" ends the first line with ink past its advance.
const QString kProse = QStringLiteral(
    "The quick brown fox jumps over the lazy dog. This is a plain English paragraph that should wrap over "
    "several lines inside the bubble without clipping the last line or overlapping anything.");
const QString kChinese = QStringLiteral(
    "敏捷的棕色狐狸跳过了懒狗。这是一段普通的中文段落，应该在气泡内换行成几行，而不会裁掉最后一行或与任何东西重叠。"
    "Mixed with English words, lazy fly.");
// Colour emoji among words, single and in sequences (drawn from their pictures among the words).
const QString kWordsWithEmoji = QStringLiteral(
    "Great idea! \U0001F389 Let's go \U0001F680\U0001F680 tomorrow, ok? \U0001F44D\U0001F3FD The family "
    "\U0001F469\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466 says hi and \U0001F1EF\U0001F1F5 too. "
    "\u2728 sparkles \u2728\U0001F3F3\uFE0F\u200D\U0001F308 \u597D\u4E3B\u610F\uFF01\U0001F389\u660E\u5929\u51FA\u53D1\U0001F680\u3002");

enum class Screen { Chat, Toolbox, Translator };

// The width a bubble's text is wrapped at, as the row layout has it.
double wrapWidth() { return kScreenWidth() - 110; }

} // namespace

Q_DECLARE_METATYPE(Screen)

class BubbleTextTest final : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(server.start());
        pointServicesAt(server);
        kit::AudioBackend::install(std::make_shared<kit::testing::ScriptedAudioBackend>());
    }
    void cleanupTestCase() { kit::AudioBackend::install(nullptr); }
    void init()
    {
        home = TempHome::withLanguage(AppDelegate::interfaceLanguageFor(kit::Locale::preferredLanguages()));
        server.reset();
        networkAvailable = true;
    }
    void cleanup()
    {
        server.releaseHeldStreams();
        close();
        home.reset();
    }

    void wholeAtEveryLayout_data()
    {
        QTest::addColumn<Screen>("screen");
        QTest::addColumn<QString>("answer");
        const std::pair<const char*, Screen> screens[] = {
            {"AI chat", Screen::Chat}, {"toolbox chat", Screen::Toolbox}, {"translator", Screen::Translator}};
        for (const auto& [name, screen] : screens) {
            QTest::addRow("%s, prose", name) << screen << kProse;
            QTest::addRow("%s, Chinese", name) << screen << kChinese;
            QTest::addRow("%s, words with emoji", name) << screen << kWordsWithEmoji;
        }
    }
    void wholeAtEveryLayout()
    {
        QFETCH(Screen, screen);
        QFETCH(QString, answer);
        const AnimationsOn animations;
        kind = screen;
        open();
        ask(QStringLiteral("Tell me about the fox"), answer);
        const QImage typed = bubbleOf(answer);
        QVERIFY(!typed.isNull());
        saveSnapshot(window.get(), snapshotName("typed"));

        // The next question's rows arrive under it.
        ask(QStringLiteral("Thanks"), QStringLiteral("You are welcome."));
        QCOMPARE(bubbleOf(answer), typed);
        saveSnapshot(window.get(), snapshotName("next-row"));

        // The conversation opened again: its rows laid out anew, on a worker thread.
        close();
        open();
        QCOMPARE(bubbleOf(answer), typed);
        saveSnapshot(window.get(), snapshotName("opened-again"));
    }

private:
    void open()
    {
        window = std::make_unique<kit::Window>();
        switch (kind) {
        case Screen::Chat: {
            auto* chat = new QVMavroViewController;
            window->setRootViewController(chat);
            input = chat;
            clear = chat->rightButton;
            break;
        }
        case Screen::Toolbox: {
            auto* chat = new QVToolboxChatViewController;
            chat->toolBoxContentPrefix = QStringLiteral("Please answer:");
            chat->toolBoxContentTips = QStringLiteral("Ask anything");
            chat->plistName = QStringLiteral("boxPPT");
            auto* navigation = new QVNavigationController(chat);
            window->setRootViewController(navigation);
            input = chat;
            clear = chat->rightButton;
            break;
        }
        case Screen::Translator: {
            auto* translator = new QVTranslatorViewController;
            window->setRootViewController(translator);
            input = translator;
            clear = translator->rightButton;
            break;
        }
        }
        root = window->rootViewController();
        window->makeKeyAndVisible();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }
    void close()
    {
        if (root)
            QTRY_VERIFY_WITH_TIMEOUT(input->stopButton->isViewHidden(), waits::bound(30000));
        delete root.data();
        window.reset();
        input = nullptr;
        QThreadPool::globalInstance()->waitForDone();
    }
    // Types the question and sends it with the keyboard's send key; the service answers `answer`.
    void ask(const QString& question, const QString& answer)
    {
        if (kind == Screen::Translator) {
            QList<QByteArray> pieces;
            for (qsizetype at = 0; at < answer.size(); at += 40)
                pieces << devserver::DevServer::translatorEvent(answer.mid(at, 40));
            devserver::Reply reply;
            reply.events = pieces;
            server.setReply(kStreamPath, reply);
        } else {
            server.setReply(kChatPath, {200, QJsonDocument(QJsonObject{{QStringLiteral("result"), answer}}).toJson()});
        }
        QTRY_VERIFY(input->chatTextV->inputWidget()->isVisible());
        // Return sends nothing until the stored rows are in (the clear button takes touches then).
        QTRY_VERIFY_WITH_TIMEOUT(clear->isUserInteractionEnabled(), waits::kLoadMs);
        QVERIFY(keys::clickAndType(input->chatTextV, question));
        keys::press(window.get(), Qt::Key_Return);
        [&] { QTRY_VERIFY_WITH_TIMEOUT(!input->stopButton->isViewHidden() || bubbleShown(answer), waits::bound(10000)); }();
        [&] { QTRY_VERIFY_WITH_TIMEOUT(input->stopButton->isViewHidden() && bubbleShown(answer), waits::bound(30000)); }();
    }
    QVBubbleTableViewCell* cellOf(const QString& text) const
    {
        for (kit::TableViewCell* cell : input->chatTabV->visibleCells()) {
            auto* bubble = qobject_cast<QVBubbleTableViewCell*>(cell);
            if (bubble && !bubble->contentButton->isViewHidden() && bubble->contentButton->currentTitle() == text)
                return bubble;
        }
        return nullptr;
    }
    bool bubbleShown(const QString& text) const { return cellOf(text) != nullptr; }
    // The bubble's picture, once its text is laid out with 10-point insets and drawn whole: its
    // lines are those of the text wrapped at the row layout's width, every one of them.
    QImage bubbleOf(const QString& text)
    {
        QImage picture;
        [&] {
            QTRY_VERIFY_WITH_TIMEOUT(bubbleShown(text), waits::bound(10000));
            QVBubbleTableViewCell* cell = cellOf(text);
            kit::Button* bubble = cell->contentButton;
            kit::Label* label = bubble->titleLabel();
            // A label's height is whole points, its text block centred in it: at the inset all the same.
            const kit::Rect inset{10, 10, bubble->frame().width - 20, bubble->frame().height - 20};
            const kit::Rect at = label->frame();
            const bool inside = at.x == inset.x && at.width == inset.width && qFuzzyCompare(at.midY(), inset.midY())
                                && at.height >= inset.height && at.height < inset.height + 1;
            QVERIFY2(inside, qPrintable(QStringLiteral("text at %1, %2, %3 x %4 in a bubble of %5 x %6")
                                                             .arg(label->frame().x).arg(label->frame().y)
                                                             .arg(label->frame().width).arg(label->frame().height)
                                                             .arg(bubble->frame().width).arg(bubble->frame().height)));

            kit::Label whole;
            whole.setFont(label->font());
            whole.setTextColor(label->textColor());
            whole.setNumberOfLines(0);
            whole.setText(text);
            // As tall as the label: the text block sits where the label's does.
            QCOMPARE(inset.height, label->font().boundingRect(text, {wrapWidth(), kit::Font::kUnlimited}).height);
            whole.setFrame({0, 0, wrapWidth(), at.height});
            QCOMPARE(drawnText(label, label->size()), drawnText(&whole, label->size()));
            picture = bubble->grab().toImage();
        }();
        return picture;
    }
    // What a label draws, on a black ground.
    static QImage drawnText(QWidget* label, QSize size)
    {
        QImage picture(size, QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::black);
        label->render(&picture, {}, QRegion(QRect({}, size)), QWidget::DrawChildren);
        return picture;
    }
    QString snapshotName(const char* stage) const
    {
        return QStringLiteral("bubble-%1-%2").arg(QString::fromLatin1(QTest::currentDataTag()), QLatin1String(stage));
    }

    devserver::DevServer server;
    std::unique_ptr<TempHome> home;
    std::unique_ptr<kit::Window> window;
    QPointer<kit::ViewController> root;
    QVChatInputScreen* input = nullptr;
    kit::Button* clear = nullptr; // the screen's clear button
    Screen kind = Screen::Chat;
};

QTEST_MAIN(BubbleTextTest)
#include "tst_bubbletext.moc"
