// The real speech module (Qt TextToSpeech) behind a synthesiser, meeting a silent stand-in engine
// (tests/kit/ttsengine) instead of the desktop's: what the engine reports reaches the delegate.
#include "kit/media/SpeechSynthesisBackend.h"
#include "kit/media/SpeechSynthesizer.h"
#include "support/SynthesisReports.h"

#include <QtTest>

using kit::SpeechSynthesisFailure;
using kit::SpeechSynthesizer;
using kit::SpeechUtterance;

class TextToSpeechTest final : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QCoreApplication::setLibraryPaths({QStringLiteral(TALQO_TTS_ENGINES)});
        kit::SpeechSynthesisBackend::install(nullptr);
    }

    // "speaks": spoken to its end; "fails": the engine's error ends the utterance as a failure
    // (it used to be dropped, and the reading never ended). Each step is one utterance.
    void engineReports_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<int>("finished");
        QTest::addColumn<QList<SpeechSynthesisFailure>>("failures");
        QTest::newRow("spoken") << QStringList{"speaks"} << 1 << QList<SpeechSynthesisFailure>{};
        QTest::newRow("engine error") << QStringList{"fails"} << 0 << QList{SpeechSynthesisFailure::EngineError};
        QTest::newRow("error, then spoken") << QStringList{"fails", "speaks"} << 1
                                            << QList{SpeechSynthesisFailure::EngineError};
    }
    void engineReports()
    {
        QFETCH(QStringList, steps);
        QFETCH(int, finished);
        QFETCH(QList<SpeechSynthesisFailure>, failures);
        SpeechSynthesizer synthesizer;
        SynthesisReports told;
        synthesizer.setDelegate(&told);
        for (const QString& step : steps) {
            qputenv("TALQO_TEST_TTS", step.toUtf8());
            if (step == QLatin1String("fails"))
                QTest::ignoreMessage(QtWarningMsg, QRegularExpression("the engine failed: scripted failure"));
            synthesizer.speakUtterance(std::make_shared<SpeechUtterance>(QStringLiteral("hello")));
            QVERIFY(synthesizer.isSpeaking());
            QTRY_VERIFY(!synthesizer.isSpeaking());
        }
        QCOMPARE(told.finished, finished);
        QCOMPARE(told.failures, failures);
    }
};

QTEST_GUILESS_MAIN(TextToSpeechTest)
#include "tst_texttospeech.moc"
