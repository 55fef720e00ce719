#pragma once
#include "chat/QVChatVoiceRecordView.h"
#include "kit/media/AudioEngine.h"
#include "kit/media/SpeechError.h"
#include "kit/media/SpeechRecognitionResult.h"
#include "kit/ui/TextView.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

namespace kit {
class Button;
class GestureRecognizer;
class Label;
class SpeechAudioBufferRecognitionRequest;
class SpeechRecognitionTask;
class SpeechRecognizer;
class View;
class ViewController;
struct Notification;
} // namespace kit

// Hold-to-talk voice input, written once for every screen that hosts it (the AI chat, the toolbox
// chat, the translator): the keyboard/voice toggle with its permission checks, the hold that
// records into the voice overlay, the release that stops 0.6 s later, and the overlay's cancel and
// send. The host hands over its input-bar views and its send operation; the input keeps the
// recording state and the overlay. It is a child of the host screen and lives as long as it.
class QVChatVoiceInput final : public QObject, private kit::TextViewDelegate {
    Q_OBJECT
public:
    // What differs between hosts, and the host's parts the voice input drives.
    struct Host {
        kit::ViewController* screen = nullptr;  // presents the permission alerts
        kit::Button* chatBtn = nullptr;
        kit::Button* chatVoiceBtn = nullptr;
        kit::TextView* chatTextV = nullptr;
        kit::Label* chatLabel = nullptr;
        kit::View* chatV = nullptr;
        kit::View* chatTabV = nullptr;
        kit::View* stopButton = nullptr;
        // A hold starts only while this button takes touches (no answer under way).
        kit::View* gateButton = nullptr;
        // The table's height in voice mode.
        std::function<double()> voiceTableHeight;
        // A further step of voice mode (the toolbox chat moves its bottom filler); may be empty.
        std::function<void()> afterVoiceMode;
        // The host's ordinary send, without the network test.
        std::function<void(const QString& text)> sendButtonClickWithText;
        // Tells the host whether the overlay is up (its keyboard handlers leave the input bar alone).
        std::function<void(bool)> setChatOrVoice;
    };

    // The parts of a screen built like the chat screens (fields chatBtn, chatVoiceBtn, chatTextV,
    // chatLabel, chatV, chatTabV, stopButton, rightButton and chatOrVoice, and the send operation
    // sendButtonClickWithText), with its own table height and further step of voice mode.
    template <class Screen>
    [[nodiscard]] static Host hostOf(Screen* screen, std::function<double()> voiceTableHeight,
                                     std::function<void()> afterVoiceMode = {})
    {
        Host parts;
        parts.screen = screen;
        parts.chatBtn = screen->chatBtn;
        parts.chatVoiceBtn = screen->chatVoiceBtn;
        parts.chatTextV = screen->chatTextV;
        parts.chatLabel = screen->chatLabel;
        parts.chatV = screen->chatV;
        parts.chatTabV = screen->chatTabV;
        parts.stopButton = screen->stopButton;
        parts.gateButton = screen->rightButton;
        parts.voiceTableHeight = std::move(voiceTableHeight);
        parts.afterVoiceMode = std::move(afterVoiceMode);
        QPointer<Screen> weak(screen);
        parts.sendButtonClickWithText = [weak](const QString& text) {
            if (weak)
                weak->sendButtonClickWithText(text);
        };
        parts.setChatOrVoice = [weak](bool up) {
            if (weak)
                weak->chatOrVoice = up;
        };
        return parts;
    }

    static constexpr double kReleaseDelay = 0.6;
    static constexpr int kStartSoundID = 1520;
    static constexpr int kTapBufferSize = 1024;

    // Wires the host's toggle and hold-to-talk button; the overlay is made now, at full screen.
    QVChatVoiceInput(Host host, QObject* parent);
    ~QVChatVoiceInput() override;

    // The recogniser's locale from "configurationLanguage": "zh-CN", "zh-HK" or "en-US".
    [[nodiscard]] static QString configuredLocale();
    // Once, when the host's view loads; the translator passes its source language's locale.
    void setUpRecognizer();
    void setUpRecognizer(const QString& localeIdentifier);

    void chatBtnClickWithSender(kit::Button* sender);
    void chatVoiceBtnClickDownWithSender(kit::GestureRecognizer* sender);
    void chatVoiceBtnClick();
    // The overlay's blocks.
    void cancelVoiceInput();
    void sendVoiceText();

    [[nodiscard]] QVChatVoiceRecordView* chatVoiceV();
    [[nodiscard]] bool chatOrVoice() const { return overlayUp; }
    [[nodiscard]] const QString& chatVoiceText() const { return voiceText; }
    [[nodiscard]] bool isRecording() const { return chatAudio.isRunning(); }
    // The recogniser's locale; empty before setUpRecognizer.
    [[nodiscard]] QString recognizerLocale() const;
    // The alert of a refused speech permission, with the way to the settings page.
    void showSpeechAlert();

private:
    void checkSpeechAuthorization(kit::Button* sender);
    void switchToVoiceMode(kit::Button* sender);
    void showMicrophoneAlert();
    void showPermissionAlert(const QString& titleKey);
    static void openSettingsPage();

    [[nodiscard]] bool startRecognition(QString* error);
    void handleRecognitionResult(quint64 turn, const std::optional<kit::SpeechRecognitionResult>& result,
                                 const std::optional<kit::SpeechError>& error);
    void endVoiceRecording();
    // Stops the engine and takes its tap away; ends the request's audio when asked.
    void stopCapture(bool endAudio);
    void dropTask();
    void setOverlayUp(bool up);
    void keyboardWillChange(const kit::Notification& notification);
    void keyboardWillHide(const kit::Notification& notification);

    // The overlay's text: every edit is allowed, and the bubble follows it.
    bool shouldChangeTextInRange(kit::TextView* view, kit::Range range, const QString& text) override;
    void textViewDidChange(kit::TextView* view) override;

    Host host;
    std::unique_ptr<kit::SpeechRecognizer> chatRecognizer;
    std::shared_ptr<kit::SpeechAudioBufferRecognitionRequest> chatRequest;
    std::shared_ptr<kit::SpeechRecognitionTask> chatTask;
    kit::AudioEngine chatAudio;
    QString voiceText;
    QPointer<QVChatVoiceRecordView> overlay;
    bool overlayUp = false;
    // Numbers the recordings: results, errors and release steps of an older one do nothing.
    quint64 voiceTurn = 0;
};
