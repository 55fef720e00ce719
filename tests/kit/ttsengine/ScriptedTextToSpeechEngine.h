/*
 * Declares the silent engine and the plugin that hands it to Qt's speech module; the plugin makes
 * one engine per request, parented as asked. The engine keeps its state, error reason, rate,
 * volume and an utterance counter in plain fields. It offers exactly one locale, US English, and
 * one voice built on it. setLocale only reports whether it was given that locale, and pitch,
 * pause, resume and setVoice change nothing.
 */
#pragma once
#include <QLocale>
#include <QTextToSpeechEngine>
#include <QTextToSpeechPlugin>
#include <QVoice>

// A Qt TextToSpeech engine that makes no sound and does what TALQO_TEST_TTS says when asked to
// speak: "speaks" (speaking, then ready 50 ms later) or "fails" (the engine's error state).
// Tests load it in place of the desktop's engines, so the real speech module meets it.
class ScriptedTextToSpeechEngine final : public QTextToSpeechEngine {
    Q_OBJECT
public:
    QList<QLocale> availableLocales() const override { return {QLocale(QLocale::English, QLocale::UnitedStates)}; }
    QList<QVoice> availableVoices() const override;
    void say(const QString& text) override;
    void stop(QTextToSpeech::BoundaryHint) override;
    void pause(QTextToSpeech::BoundaryHint) override {}
    void resume() override {}
    double rate() const override { return speechRate; }
    // Stores the rate exactly as given, with no range check, and always reports success.
    bool setRate(double rate) override { return (speechRate = rate), true; }
    double pitch() const override { return 0; }
    bool setPitch(double) override { return true; }
    QLocale locale() const override { return availableLocales().constFirst(); }
    bool setLocale(const QLocale& locale) override { return availableLocales().contains(locale); }
    double volume() const override { return speechVolume; }
    bool setVolume(double volume) override { return (speechVolume = volume), true; }
    QVoice voice() const override { return availableVoices().constFirst(); }
    bool setVoice(const QVoice&) override { return true; }
    QTextToSpeech::State state() const override { return current; }
    QTextToSpeech::ErrorReason errorReason() const override { return reason; }
    QString errorString() const override { return reason == QTextToSpeech::ErrorReason::NoError ? QString() : QStringLiteral("scripted failure"); }

private:
    void enter(QTextToSpeech::State next);

    QTextToSpeech::State current = QTextToSpeech::Ready;
    QTextToSpeech::ErrorReason reason = QTextToSpeech::ErrorReason::NoError;
    double speechRate = 0;
    double speechVolume = 1;
    // Raised by each say and stop; a pending 50 ms timer acts only while its captured number still
    // matches.
    int utterance = 0;
};

class ScriptedTextToSpeechPlugin final : public QObject, public QTextToSpeechPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.qt-project.qt.speech.tts.plugin/6.0" FILE "ScriptedTextToSpeechEngine.json")
    Q_INTERFACES(QTextToSpeechPlugin)
public:
    QTextToSpeechEngine* createTextToSpeechEngine(const QVariantMap&, QObject* parent, QString*) const override
    {
        auto* engine = new ScriptedTextToSpeechEngine;
        // The engine is made without a parent and then given the caller's, so its lifetime follows
        // that object.
        engine->setParent(parent);
        return engine;
    }
};
