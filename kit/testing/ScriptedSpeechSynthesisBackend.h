#pragma once
#include "kit/media/SpeechSynthesisBackend.h"

#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

namespace kit::testing {

// A speech backend for tests: nothing is heard; every utterance is recorded and speaks until the
// test ends it. Main thread only. Install it with SpeechSynthesisBackend::install.
class ScriptedSpeechSynthesisBackend final : public SpeechSynthesisBackend,
                                             public std::enable_shared_from_this<ScriptedSpeechSynthesisBackend> {
public:
    // Languages with a voice; "en-US" and "zh-CN" by default.
    void setVoices(const QStringList& languages) { voices = languages; }

    // Every utterance asked for, oldest first.
    [[nodiscard]] const std::vector<SpeechSynthesisRequest>& spoken() const { return requests; }
    // How many times a channel was silenced while it spoke.
    [[nodiscard]] int stops() const { return stopCount; }
    // Whether any channel speaks now.
    [[nodiscard]] bool speaking() const;
    // The utterance being spoken comes to its end: its finished callback runs.
    void finishSpeaking();

    QString engineName() const override { return QStringLiteral("scripted"); }
    bool hasVoice(const QString& language) override { return voices.contains(language); }
    std::unique_ptr<SpeechSynthesisChannel> makeChannel() override;

private:
    friend class ScriptedSpeechChannel;
    QStringList voices{QStringLiteral("en-US"), QStringLiteral("zh-CN")};
    std::vector<SpeechSynthesisRequest> requests;
    int stopCount = 0;
    // The finished callback of the utterance being spoken, per live channel.
    std::vector<std::pair<const void*, std::function<void()>>> live;
};

} // namespace kit::testing
