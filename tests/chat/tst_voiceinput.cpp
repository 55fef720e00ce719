/*
 * Each test runs one push-to-talk recording through the fixture. makeScreen and toVoiceMode
 * prepare a host screen, and pressTalk starts audio capture and a recognition. The fixture's audio
 * object feeds frames, and its speech object sends partial, final or error results. After
 * releaseTalk, the tests wait for capture to stop and then check the overlay's pictures, which
 * parts can be touched, and the host's sent list. Each test finishes with a cancel, a send, or the
 * overlay removing itself.
 */
#include "VoiceTestFixture.h"

#include "services/QVToast.h"

#include "kit/ui/ProgressOverlay.h"

// One recording's life: speech into the overlay, the release 0.6 s later, cancel and send.
class VoiceInputTest final : public VoiceTestBase {
    Q_OBJECT
private slots:
    // Qt Test calls init before and cleanup after each test function and each data row, so every
    // test makes its own screen.
    void init() { setUpVoice(); }
    void cleanup() { tearDownVoice(); }

    // Speech grows the bubble; 0.6 s after the release the text can be edited and sent through
    // the host's ordinary send.
    void speakEditAndSend()
    {
        makeScreen();
        toVoiceMode();
        pressTalk();
        QVERIFY(overlayShown());
        QVERIFY(screen->chatOrVoice);
        QVERIFY(overlay()->chatAnimateImageV1->isAnimating());
        QVERIFY(audio->isCapturing());
        auto recognition = speech->lastRecognition();
        QVERIFY(recognition);
        // The 2048 frames of tone must all reach the recognition, which the next line counts.
        QVERIFY(audio->feed(audio->tone(2048)));
        QCOMPARE(recognition->framesReceived(), 2048);

        // A partial result swaps the listening animation V1 for the speaking animation V2 and
        // shows the text bubble.
        recognition->sendPartial(QStringLiteral("hello"));
        QTRY_COMPARE(overlay()->chatTextV->text(), QStringLiteral("hello"));
        QVERIFY(overlay()->chatAnimateImageV1->isViewHidden());
        QVERIFY(overlay()->chatAnimateImageV2->isAnimating());
        QVERIFY(!overlay()->chatTextButton->isViewHidden());
        // The one-line height is kept to compare with later. It is under 95, the bubble's empty
        // height, and the bubble returns to it after the edit below.
        const double oneLine = overlay()->chatTextButton->frame().height;
        QVERIFY(oneLine < 95);
        // Six copies of a 38-character sentence give 228 characters, enough to wrap onto more
        // lines than "hello".
        QString longer;
        for (int i = 0; i < 6; ++i)
            longer += QStringLiteral("hello world this is a longer sentence ");
        recognition->sendPartial(longer);
        QTRY_COMPARE(overlay()->chatTextV->text(), longer);
        QVERIFY(overlay()->chatTextButton->frame().height > oneLine);
        QCOMPARE(screen->voice->chatVoiceText(), longer);

        // Capture still runs right after the release. QTRY waits for the delayed stop, after which
        // the recognition has ended and been cancelled while the overlay stays up for review.
        releaseTalk();
        QVERIFY(audio->isCapturing());
        QTRY_VERIFY(!audio->isCapturing());
        QVERIFY(recognition->audioEnded());
        QVERIFY(recognition->isCancelled());
        QVERIFY(overlayShown());
        QVERIFY(overlay()->chatSend->isUserInteractionEnabled());
        QVERIFY(overlay()->chatCancel->isUserInteractionEnabled());
        QVERIFY(overlay()->chatTextV->isUserInteractionEnabled());
        QVERIFY(!overlay()->chatAnimateImageV2->isAnimating());
        saveSnapshot(window.get(), QStringLiteral("voice-input-reviewing"));

        // The user edits the text: the bubble follows, and an emptied text gets its first height.
        overlay()->chatTextV->becomeFirstResponder();
        QWidget* input = overlay()->chatTextV->inputWidget();
        // Ctrl+A then Delete empties the field. The empty bubble goes back to 95 points, not to
        // the one-line height.
        QTest::keyClick(input, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(input, Qt::Key_Delete);
        QCOMPARE(overlay()->chatTextV->text(), QString());
        QCOMPARE(overlay()->chatTextButton->frame().height, 95.0);
        QTest::keyClicks(input, QStringLiteral("open the door"));
        QCOMPARE(overlay()->chatTextV->text(), QStringLiteral("open the door"));
        QCOMPARE(overlay()->chatTextButton->frame().height, oneLine);

        // Send passes exactly the edited text to the host, takes down the overlay, leaves chat
        // mode and empties the field.
        touch::tap(overlay()->chatSend, middle(overlay()->chatSend));
        QCOMPARE(screen->sent, QStringList{QStringLiteral("open the door")});
        QVERIFY(!overlayShown());
        QVERIFY(!screen->chatOrVoice);
        QCOMPARE(overlay()->chatTextV->text(), QString());
    }

    // Nothing heard: 0.6 s after the release the overlay goes and nothing is sent.
    void emptyReleaseRemovesOverlay()
    {
        makeScreen();
        toVoiceMode();
        pressTalk();
        releaseTalk();
        QVERIFY(overlayShown());
        // The overlay is still there at the release, and QTRY waits out the delay.
        QTRY_VERIFY(!overlayShown());
        QVERIFY(!screen->chatOrVoice);
        QVERIFY(!audio->isCapturing());
        QVERIFY(screen->sent.isEmpty());
        // The removed overlay is reset for the next hold: V1 is shown but not animating, and send
        // cannot be touched.
        QVERIFY(!overlay()->chatAnimateImageV1->isViewHidden());
        QVERIFY(!overlay()->chatAnimateImageV1->isAnimating());
        QVERIFY(!overlay()->chatSend->isUserInteractionEnabled());
    }

    // The user erased the recognised text: send shows the toast and sends nothing.
    void emptySendShowsToast()
    {
        makeScreen();
        toVoiceMode();
        pressTalk();
        speech->lastRecognition()->sendPartial(QStringLiteral("hello"));
        QTRY_COMPARE(overlay()->chatTextV->text(), QStringLiteral("hello"));
        releaseTalk();
        QTRY_VERIFY(overlay()->chatSend->isUserInteractionEnabled());
        // The text is set directly rather than typed. Send then shows the toast through
        // currentOverlay and still closes the overlay.
        overlay()->chatTextV->setText(QString());
        touch::tap(overlay()->chatSend, middle(overlay()->chatSend));
        QVERIFY(screen->sent.isEmpty());
        QVERIFY(currentOverlay());
        QCOMPARE(currentOverlay()->label()->text(), QStringLiteral("Please type something first"));
        QVERIFY(!overlayShown());
        QVERIFY(!screen->chatOrVoice);
    }

    // Cancelling after a partial result sends nothing and empties the field.
    void cancelSendsNothing()
    {
        makeScreen();
        toVoiceMode();
        pressTalk();
        speech->lastRecognition()->sendPartial(QStringLiteral("never mind"));
        QTRY_COMPARE(overlay()->chatTextV->text(), QStringLiteral("never mind"));
        releaseTalk();
        QTRY_VERIFY(overlay()->chatCancel->isUserInteractionEnabled());
        touch::tap(overlay()->chatCancel, middle(overlay()->chatCancel));
        QVERIFY(screen->sent.isEmpty());
        QCOMPARE(overlay()->chatTextV->text(), QString());
        QVERIFY(!overlayShown());
        QVERIFY(!screen->chatOrVoice);
    }

    // A final result or an error during the hold stops the capture; the overlay waits for the
    // release, and a hold after it records again with a single tap.
    void recognitionEndsCaptureEarly_data()
    {
        QTest::addColumn<bool>("error");
        QTest::newRow("final") << false;
        QTest::newRow("error") << true;
    }
    void recognitionEndsCaptureEarly()
    {
        QFETCH(bool, error);
        makeScreen();
        toVoiceMode();
        pressTalk();
        auto recognition = speech->lastRecognition();
        recognition->sendPartial(QStringLiteral("hello"));
        if (error)
            recognition->sendError();
        else
            recognition->sendFinal(QStringLiteral("hello there"));
        // Capture stops before the release. The bubble keeps the last partial "hello", so in the
        // final row "hello there" is never shown or sent.
        QTRY_VERIFY(!audio->isCapturing());
        QVERIFY(overlayShown());
        QCOMPARE(overlay()->chatTextV->text(), QStringLiteral("hello"));
        releaseTalk();
        QTRY_VERIFY(overlay()->chatSend->isUserInteractionEnabled());
        touch::tap(overlay()->chatSend, middle(overlay()->chatSend));
        QCOMPARE(screen->sent, QStringList{QStringLiteral("hello")});
        // A new hold starts a new recognition, and lastRecognition receives the 1024 frames.
        pressTalk();
        QVERIFY(audio->isCapturing());
        QVERIFY(audio->feed(audio->tone(1024)));
        QCOMPARE(speech->lastRecognition()->framesReceived(), 1024);
        releaseTalk();
    }
};

QTEST_MAIN(VoiceInputTest)
#include "tst_voiceinput.moc"
