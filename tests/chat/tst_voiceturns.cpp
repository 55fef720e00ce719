#include "VoiceTestFixture.h"

// Presses that overlap a recording: a second press before the release step, and a new recording
// that an older one's late error or release step must leave alone.
class VoiceTurnsTest final : public VoiceTestBase {
    Q_OBJECT
private slots:
    void init() { setUpVoice(); }
    void cleanup() { tearDownVoice(); }

    // Pressed again within 0.6 s: the capture stops at once, the overlay is not shown again, and
    // the pending release step still decides.
    void secondPressWithinReleaseDelay()
    {
        makeScreen();
        toVoiceMode();
        pressTalk();
        auto first = speech->lastRecognition();
        first->sendPartial(QStringLiteral("hello"));
        QTRY_COMPARE(overlay()->chatTextV->text(), QStringLiteral("hello"));
        releaseTalk();
        pressUnderOverlay(kit::GestureRecognizer::State::Began);
        QCOMPARE(audio->playedSounds().size(), 2);
        QVERIFY(!audio->isCapturing());
        QVERIFY(first->isCancelled());
        QCOMPARE(speech->recognitions().size(), size_t(1));
        QCOMPARE(audio->startCount(), 1);
        pressUnderOverlay(kit::GestureRecognizer::State::Ended);
        QTRY_VERIFY(overlay()->chatSend->isUserInteractionEnabled());
        QVERIFY(overlayShown());
        QCOMPARE(overlay()->chatTextV->text(), QStringLiteral("hello"));
    }

    // The decided changes: a recording that started since is touched neither by the late error of
    // a cancelled task nor by an older release step.
    void olderRecordingLeavesNewerAlone()
    {
        makeScreen();
        toVoiceMode();
        pressTalk();
        auto first = speech->lastRecognition();
        releaseTalk();
        // A final result ends the capture early; the release step of that press is still pending.
        first->sendFinal(QStringLiteral("hello"));
        QTRY_VERIFY(!audio->isCapturing());
        pressUnderOverlay(kit::GestureRecognizer::State::Began);
        QVERIFY(audio->isCapturing());
        QCOMPARE(speech->recognitions().size(), size_t(2));
        waitPastReleaseStep();
        QVERIFY(audio->isCapturing());
        QVERIFY(overlayShown());
        QVERIFY(!speech->lastRecognition()->isCancelled());

        // Cancel the review and start again at once: the cancelled task's error comes late.
        pressUnderOverlay(kit::GestureRecognizer::State::Ended);
        speech->lastRecognition()->sendPartial(QStringLiteral("again"));
        QTRY_VERIFY(overlay()->chatCancel->isUserInteractionEnabled());
        touch::tap(overlay()->chatCancel, middle(overlay()->chatCancel));
        pressUnderOverlay(kit::GestureRecognizer::State::Began);
        QCOMPARE(speech->recognitions().size(), size_t(3));
        QVERIFY(audio->isCapturing());
        QCoreApplication::processEvents();
        QVERIFY(audio->isCapturing());
        QVERIFY(screen->chatOrVoice);
        QVERIFY(audio->feed(audio->tone(1024)));
        QCOMPARE(speech->lastRecognition()->framesReceived(), 1024);
        pressUnderOverlay(kit::GestureRecognizer::State::Ended);
        QTRY_VERIFY(!overlayShown());
    }
};

QTEST_MAIN(VoiceTurnsTest)
#include "tst_voiceturns.moc"
