#include "TranslatorFixture.h"

#include "chat/QVChatVoiceInput.h"
#include "chat/QVChatVoiceRecordBtn.h"
#include "chat/QVChatVoiceRecordView.h"
#include "services/QVToast.h"
#include "support/Touch.h"
#include "support/WaitBounds.h"
#include "translator/QVTranslatorTableViewCell.h"

#include "kit/media/SpeechEngineThread.h"
#include "kit/media/SpeechSynthesizer.h"
#include "kit/ui/AlertController.h"
#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/ProgressOverlay.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QTimer>
#include <future>
#include <thread>

using namespace translatortest;
using kit::SpeechAuthorizationStatus;

namespace {
QPoint middle(const kit::View* view) { return {int(view->frame().width / 2), int(view->frame().height / 2)}; }
} // namespace

// Reading answers aloud, and questions spoken into the hold-to-talk overlay.
class TestTranslatorVoice : public QObject, private Fixture {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(startAll()); }
    void cleanupTestCase()
    {
        // A real engine's probe that outlasted its row is still inside Qt: the process does not end
        // under it unless the speech server hangs outright.
        if (engineProbe.valid())
            engineProbe.wait_for(std::chrono::milliseconds(waits::bound(60000)));
        stopAll();
    }
    void init()
    {
        freshCase();
        // The welcome pair, a French answer and a Thai one (no Thai voice here).
        QVSaveReadLanguageTool::saveModels(chatrecords::make({"q:你好", "a:Hello", "q:hello", "a:Bonjour", "q:hi", "a:Sawasdee"}));
    }
    void cleanup() { endCase(); }

    // Presses on the read-aloud buttons of rows 1, 3 and 5 ("1", "3", "5"), and "f" for the
    // reading coming to its end: what is read, which button animates, whether speech goes on.
    void readAloud_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("spoken");      // "locale:text" of each utterance
        QTest::addColumn<int>("animating");           // the row whose button animates, -1 none
        QTest::addColumn<bool>("speaking");
        QTest::newRow("first press") << QStringList{"3"} << QStringList{"fr-FR:Bonjour"} << 3 << true;
        QTest::newRow("second press stops") << QStringList{"3", "3"} << QStringList{"fr-FR:Bonjour"} << -1 << false;
        QTest::newRow("third press restarts") << QStringList{"3", "3", "3"}
                                              << QStringList{"fr-FR:Bonjour", "fr-FR:Bonjour"} << 3 << true;
        QTest::newRow("another row") << QStringList{"3", "5"} << QStringList{"fr-FR:Bonjour", ":Sawasdee"} << 5 << true;
        QTest::newRow("finished") << QStringList{"3", "f"} << QStringList{"fr-FR:Bonjour"} << -1 << false;
        QTest::newRow("finished, then again") << QStringList{"3", "f", "3"}
                                              << QStringList{"fr-FR:Bonjour", "fr-FR:Bonjour"} << 3 << true;
        QTest::newRow("welcome answer, default voice") << QStringList{"1"} << QStringList{":Hello"} << 1 << true;
    }
    void readAloud()
    {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, spoken);
        QFETCH(int, animating);
        QFETCH(bool, speaking);
        voices->setVoices({"en-US", "zh-CN", "fr-FR"});
        openWithLocales();
        for (const QString& step : steps) {
            if (step == QLatin1String("f")) {
                voices->finishSpeaking();
                // The engine's report reaches the screen in a later main-queue step.
                QTRY_VERIFY(!screen->voiceSynthesizer.isSpeaking());
                continue;
            }
            const int before = int(voices->spoken().size()) + voices->stops();
            touch::tap(cellAt(step.toInt())->voiceButton, QPoint(15, 15));
            // Every press is answered in a later main-queue step.
            QTRY_VERIFY(int(voices->spoken().size()) + voices->stops() > before);
        }
        // The engine hears on its own thread, a moment after the press.
        QTRY_COMPARE(heard(), spoken);
        for (const auto& request : voices->spoken()) {
            QCOMPARE(request.rate, 0.5f);
            QCOMPARE(request.volume, 1.0f);
        }
        QTRY_COMPARE(voices->speaking(), speaking);
        for (int row : {1, 3, 5})
            QCOMPARE(isAnimating(row), row == animating);

        // Leaving the screen silences it at once: the buttons rest, and the engine is told.
        screen->beginAppearanceTransition(false, false);
        screen->endAppearanceTransition();
        QVERIFY(!screen->voiceSynthesizer.isSpeaking());
        QTRY_VERIFY(!voices->speaking());
        for (int row : {1, 3, 5})
            QVERIFY(!cellAt(row)->voiceButton->imageView()->isAnimating());
    }

    // An engine error ends the reading: the button rests and the row reads again once the
    // engine works; nothing is shown for it.
    void readAloudWhenTheEngineFails()
    {
        voices->setVoices({"en-US", "zh-CN", "fr-FR"});
        voices->setFailing(true);
        openWithLocales();
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("the engine failed"));
        touch::tap(cellAt(3)->voiceButton, QPoint(15, 15));
        QTRY_COMPARE(heard(), QStringList{"fr-FR:Bonjour"});
        QTRY_VERIFY(!isAnimating(3));
        QVERIFY(!screen->voiceSynthesizer.isSpeaking());
        QVERIFY(!currentOverlay());

        voices->setFailing(false);
        touch::tap(cellAt(3)->voiceButton, QPoint(15, 15));
        QTRY_VERIFY(voices->speaking());
        QCOMPARE(heard(), (QStringList{"fr-FR:Bonjour", "fr-FR:Bonjour"}));
        QVERIFY(isAnimating(3));
    }

    // An engine that stops answering after a reading and its stop (as a speech daemon without
    // sound can): the window goes on, the reading is given up in bounded time, the next press
    // says the engine is gone, and leaving the screen does not wait for the engine.
    void readAloudWhenTheEngineHangs()
    {
        voices->setVoices({"en-US", "zh-CN", "fr-FR"});
        voices->stopAnsweringAfter(2);
        openWithLocales();
        touch::tap(cellAt(3)->voiceButton, QPoint(15, 15));
        QTRY_VERIFY(voices->speaking());
        touch::tap(cellAt(3)->voiceButton, QPoint(15, 15));
        QTRY_VERIFY(!voices->speaking());
        QVERIFY(!isAnimating(3));

        int ticks = 0;
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
        ticker.start(10);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("no progress from the engine"));
        touch::tap(cellAt(3)->voiceButton, QPoint(15, 15));
        QTRY_COMPARE(voices->blockedCalls(), 1);
        QVERIFY(isAnimating(3));
        const int before = ticks;
        constexpr int bound = int(std::chrono::milliseconds(kit::SpeechSynthesizer::kNoProgressTimeout).count()) + waits::bound(5000);
        QTRY_VERIFY_WITH_TIMEOUT(!isAnimating(3), bound);
        QVERIFY2(ticks - before > 100, "the main loop stood still while the engine hung");
        QVERIFY(!currentOverlay());

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("has not answered"));
        touch::tap(cellAt(3)->voiceButton, QPoint(15, 15));
        QTRY_VERIFY(currentOverlay());
        QCOMPARE(currentOverlay()->label()->text(), failureText());
        QVERIFY(!isAnimating(3));
        QCOMPARE(voices->blockedCalls(), 1);
        saveSnapshot(window.get(), QStringLiteral("translator-speech-engine-gone"));

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("did not let go"));
        QElapsedTimer leaving;
        leaving.start();
        delete screen.data();
        window.reset();
        QVERIFY2(leaving.elapsed() < kit::SpeechEngineThread::kQuitWait.count() + waits::bound(2500), "leaving waited on the engine");
        QCOMPARE(kit::SpeechEngineThread::leftBehind(), 1);
        voices->releaseBlockedCalls();
        QTRY_COMPARE(kit::SpeechEngineThread::leftBehind(), 0);
    }

    // Without the speech permission a press shows the alert and nothing is read; an undecided
    // permission is asked for and, granted, the row is read.
    void readAloudPermission()
    {
        recogniser->setAuthorizationStatus(SpeechAuthorizationStatus::Denied);
        openWithLocales();
        touch::tap(cellAt(3)->voiceButton, QPoint(15, 15));
        QTRY_COMPARE(alertTitle(), L("chatSpeechAuth"));
        QVERIFY(voices->spoken().empty());
        saveSnapshot(window.get(), QStringLiteral("translator-speech-alert"));
        touch::tap(buttonTitled(L("chatAuthRefuse")), QPoint(10, 10));
        QTRY_VERIFY(alertTitle().isEmpty());

        recogniser->setAuthorizationStatus(SpeechAuthorizationStatus::NotDetermined);
        recogniser->setAuthorizationAnswer(SpeechAuthorizationStatus::Authorized);
        touch::tap(cellAt(3)->voiceButton, QPoint(15, 15));
        QTRY_COMPARE(int(voices->spoken().size()), 1);
        QCOMPARE(recogniser->authorizationRequests(), 1);
    }

    // The machine's own engine offers voices for both languages of the welcome pair.
    void realEngineVoices()
    {
        kit::SpeechSynthesisBackend::install(nullptr);
        const auto engine = kit::SpeechSynthesisBackend::current();
        // Asked off the main thread, as a synthesiser asks: a speech server that hangs (one can,
        // on a machine without sound) skips this instead of holding the run.
        auto asking = std::make_shared<std::promise<Voices>>();
        engineProbe = asking->get_future();
        std::thread([engine, asking] {
            Voices voices{engine->engineName()};
            if (!voices.engineName.isEmpty()) {
                voices.english = engine->hasVoice(QStringLiteral("en-US"));
                voices.chinese = engine->hasVoice(QStringLiteral("zh-CN"));
            }
            asking->set_value(voices);
        }).detach();
        // As long as the application waits on one call into its engine before giving up on it, in
        // this build.
        if (engineProbe.wait_for(kit::SpeechSynthesizer::kEngineCallTimeout * waits::kSlowdown) != std::future_status::ready)
            QSKIP("the speech server does not answer");
        const Voices voices = engineProbe.get();
        if (voices.engineName.isEmpty())
            QSKIP("no speech engine loads on this machine (speech-dispatcher or flite)");
        qInfo() << "speech engine:" << voices.engineName;
        QVERIFY(voices.english);
        QVERIFY2(voices.chinese, "the engine has no Chinese voice (speech-dispatcher with espeak-ng has)");
        QVERIFY(kit::SpeechSynthesisVoice::voiceWithLanguage(QStringLiteral("zh-CN")).has_value());
    }

    // Spoken words go out as a question in the source language's recogniser, without the
    // network test; a swap moves the next recording to the new source's locale.
    void spokenQuestion()
    {
        server.setReply(kStreamPath, events({"Bonjour", "[DONE]"}));
        open();
        QTRY_VERIFY_WITH_TIMEOUT(screen->rightButton->isUserInteractionEnabled(), waits::kLoadMs);
        touch::tap(screen->chatBtn, middle(screen->chatBtn));
        QTRY_COMPARE(screen->chatBtn->tag(), 1);
        QCOMPARE(screen->chatTabV->frame().height, 812.0 - 88 - 56 - 50 - 83);
        QVERIFY(!screen->chatVoiceBtn->isViewHidden());

        networkAvailable = false;
        speak(QStringLiteral("good evening"));
        QCOMPARE(recogniser->lastRecognition()->locale(), QString("en-US"));
        QVERIFY(screen->chatOrVoice);
        saveSnapshot(window.get(), QStringLiteral("translator-voice"));
        touch::tap(overlay()->chatSend, middle(overlay()->chatSend));
        QVERIFY(!screen->chatOrVoice);
        QTRY_VERIFY_WITH_TIMEOUT(idle(), waits::kSaveMs);
        QCOMPARE(rows().mid(6), (QStringList{"q:good evening", "a:Bonjour"}));

        touch::tap(screen->languageBtn, QPoint(12, 12));
        speak(QStringLiteral("晚上好"));
        QCOMPARE(recogniser->lastRecognition()->locale(), QString("zh-CN"));
        touch::tap(overlay()->chatCancel, middle(overlay()->chatCancel));
        QVERIFY(!screen->chatOrVoice);
        QCOMPARE(rows().size(), 8);
    }

private:
    // What the machine's own engine said, asked on a thread of the test's own.
    struct Voices {
        QString engineName;
        bool english = false;
        bool chinese = false;
    };
    std::future<Voices> engineProbe;

    void openWithLocales()
    {
        // Stored answers keep the locale they were answered in.
        auto records = *QVSaveReadLanguageTool::readModels();
        records[3]->languageApple = QStringLiteral("fr-FR");
        records[5]->languageApple = QStringLiteral("th-TH");
        QVSaveReadLanguageTool::saveModels(records);
        open();
        QTRY_COMPARE_WITH_TIMEOUT(rows().size(), 6, waits::kLoadMs);
    }
    QVTranslatorTableViewCell* cellAt(int row) const
    {
        return qobject_cast<QVTranslatorTableViewCell*>(screen->chatTabV->cellForRowAtIndexPath(kit::IndexPath::forRow(row, 0)));
    }
    bool isAnimating(int row) const { return cellAt(row)->voiceButton->imageView()->isAnimating(); }
    // "locale:text" of each utterance the engine was asked for.
    QStringList heard() const
    {
        QStringList out;
        for (const auto& request : voices->spoken())
            out << request.language + ":" + request.text;
        return out;
    }
    QString alertTitle() const
    {
        const auto alerts = window->findChildren<kit::AlertController*>();
        return alerts.isEmpty() ? QString() : alerts.front()->title();
    }
    kit::Button* buttonTitled(const QString& title) const
    {
        for (kit::Button* button : window->findChildren<kit::Button*>())
            if (button->currentTitle() == title && button->isVisible())
                return button;
        return nullptr;
    }
    QVChatVoiceRecordView* overlay() const { return screen->voiceInput->chatVoiceV(); }
    void speak(const QString& words)
    {
        auto* hold = screen->chatVoiceBtn->findChildren<kit::LongPressGestureRecognizer*>().front();
        hold->setMinimumPressDuration(0.01);
        const int before = int(recogniser->recognitions().size());
        touch::press(screen->chatVoiceBtn, middle(screen->chatVoiceBtn));
        QTRY_VERIFY(int(recogniser->recognitions().size()) > before);
        recogniser->lastRecognition()->sendPartial(words);
        QTRY_COMPARE(overlay()->chatTextV->text(), words);
        touch::release(screen->chatVoiceBtn, middle(screen->chatVoiceBtn));
        QTRY_VERIFY(overlay()->chatSend->isUserInteractionEnabled());
    }
};

QTEST_MAIN(TestTranslatorVoice)
#include "tst_translatorvoice.moc"
