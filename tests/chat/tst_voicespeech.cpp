/*
 * Feeds speech synthesised by espeak-ng through the fixture's fake microphone and checks that the
 * real offline recogniser's text reaches the voice overlay and is sent. The test skips itself when
 * the PocketSphinx English model or the synthesiser is missing.
 * kit::SpeechBackend::install(nullptr) and the input format are set before makeScreen. The audio
 * is fed in 700-sample pieces while the talk button is held.
 */
#include "VoiceTestFixture.h"

#include "kit/media/SpeechModel.h"
#include "support/SpokenAudio.h"
#include "support/WaitBounds.h"

// Spoken English through the real offline recogniser reaches the overlay's bubble.
class VoiceSpeechTest final : public VoiceTestBase {
    Q_OBJECT
private slots:
    void init() { setUpVoice(); }
    void cleanup() { tearDownVoice(); }

    void spokenWordsReachTheOverlay()
    {
        // An empty model directory means there is nothing for the recogniser to load.
        if (kit::SpeechModel::englishDirectory().isEmpty())
            QSKIP("the PocketSphinx US English model is not installed");
        const kit::AudioPCMBuffer speech = spokenEnglish(QStringLiteral("hello world, open the door"));
        // A synthesised buffer with zero frames means espeak-ng produced nothing.
        if (speech.frameLength() == 0)
            QSKIP("espeak-ng is not installed");
        kit::SpeechBackend::install(nullptr);
        // The fake microphone adopts the synthesised buffer's format, so every piece fed matches
        // it.
        audio->setInputFormat(speech.format());
        makeScreen();
        toVoiceMode();
        pressTalk();
        QVERIFY(overlayShown());
        // The microphone hands over what it heard in pieces of a few hundred frames.
        const auto& samples = speech.samples();
        // For example, 2000 samples would go in as 700, 700 and 600, the last piece clamped by
        // std::min.
        for (size_t at = 0; at < samples.size(); at += 700) {
            const auto end = std::min(samples.size(), at + 700);
            QVERIFY(audio->feed(kit::AudioPCMBuffer(speech.format(), std::vector<qint16>(samples.begin() + qsizetype(at),
                                                                                           samples.begin() + qsizetype(end)))));
        }
        // Recognition on real audio can be slow, so the wait is widened to waits::bound(15000).
        QTRY_VERIFY_WITH_TIMEOUT(!overlay()->chatTextV->text().isEmpty(), waits::bound(15000));
        QVERIFY(!overlay()->chatTextButton->isViewHidden());
        releaseTalk();
        QTRY_VERIFY(overlay()->chatSend->isUserInteractionEnabled());
        // Whatever was recognised is what gets sent: exactly one message, with the same text.
        const QString heard = overlay()->chatTextV->text();
        QVERIFY(!heard.isEmpty());
        touch::tap(overlay()->chatSend, middle(overlay()->chatSend));
        QCOMPARE(screen->sent, QStringList{heard});
    }
};

QTEST_MAIN(VoiceSpeechTest)
#include "tst_voicespeech.moc"
