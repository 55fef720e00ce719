/*
 * Drives the scripted engine's state. say either fails at once, or enters Speaking and returns to
 * Ready 50 ms later. stop cuts speech short. Every change goes through enter, so stateChanged
 * always reports what state() returns.
 */
#include "ScriptedTextToSpeechEngine.h"

#include <QTimer>

QList<QVoice> ScriptedTextToSpeechEngine::availableVoices() const
{
    return {createVoice(QStringLiteral("scripted"), locale(), QVoice::Female, QVoice::Adult, {})};
}

void ScriptedTextToSpeechEngine::say(const QString&)
{
    if (qEnvironmentVariable("TALQO_TEST_TTS") == QLatin1String("fails")) {
        reason = QTextToSpeech::ErrorReason::Playback;
        enter(QTextToSpeech::Error);
        emit errorOccurred(reason, errorString());
        return;
    }
    reason = QTextToSpeech::ErrorReason::NoError;
    // The counter lets a timer left from an earlier utterance, or from one already stopped, see
    // that it is stale and leave the state alone.
    const int mine = ++utterance;
    enter(QTextToSpeech::Speaking);
    QTimer::singleShot(50, this, [this, mine] {
        if (utterance == mine && current == QTextToSpeech::Speaking)
            enter(QTextToSpeech::Ready);
    });
}

void ScriptedTextToSpeechEngine::stop(QTextToSpeech::BoundaryHint)
{
    ++utterance;
    if (current == QTextToSpeech::Speaking)
        enter(QTextToSpeech::Ready);
}

void ScriptedTextToSpeechEngine::enter(QTextToSpeech::State next)
{
    current = next;
    emit stateChanged(next);
}
