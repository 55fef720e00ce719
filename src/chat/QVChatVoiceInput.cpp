/*
 * Drives hold-to-talk speech input for a host screen through the views and callbacks in Host. A
 * tap on the toggle checks microphone permission, then speech permission, each answer handled on
 * the main queue, before the bar switches to voice mode. A long press starts an audio engine whose
 * tap feeds a recognition request, and partial results fill the overlay, which is built on first
 * use. Each recording takes a new voiceTurn, so late results and delayed releases of an older
 * recording are ignored. Keyboard notifications are observed only while the overlay is up.
 */
#include "chat/QVChatVoiceInput.h"

#include "chat/QVChatVoiceRecordBtn.h"
#include "chat/QVChatVoiceRecordView.h"
#include "services/QVLayout.h"
#include "services/QVLocalization.h"
#include "services/QVToast.h"

#include "kit/ui/AlertController.h"
#include "kit/media/AudioSession.h"
#include "kit/ui/Button.h"
#include "kit/core/Dispatch.h"
#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/Image.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Keyboard.h"
#include "kit/ui/Label.h"
#include "kit/core/NotificationCenter.h"
#include "kit/system/SettingsPage.h"
#include "kit/media/SpeechAudioBufferRecognitionRequest.h"
#include "kit/media/SpeechRecognizer.h"
#include "kit/media/SystemSound.h"
#include "kit/core/UserDefaults.h"
#include "kit/ui/ViewController.h"
#include "kit/ui/Window.h"

namespace {

// Looks up a Latin-1 key literal in the localized strings.
QString L(const char* key) { return localizedString(QString::fromLatin1(key)); }

void setTop(kit::View* view, double top) { view->setOrigin({view->frame().x, top}); }

void setHeight(kit::View* view, double height) { view->setSize({view->frame().width, height}); }

} // namespace

// Existing targets are removed first so a tap on the toggle runs only this handler; the long press
// drives a whole recording through its state changes.
QVChatVoiceInput::QVChatVoiceInput(Host hostParts, QObject* parent)
    : QObject(parent),
      host(std::move(hostParts))
{
    host.chatBtn->removeAllTargets();
    host.chatBtn->addTarget(this, kit::Button::TouchUpInside, [this](kit::Button* sender) { chatBtnClickWithSender(sender); });
    auto* hold = new kit::LongPressGestureRecognizer;
    hold->addTarget(this, [this](kit::GestureRecognizer* sender) { chatVoiceBtnClickDownWithSender(sender); });
    host.chatVoiceBtn->addGestureRecognizer(hold);
}

// Observers go first so no keyboard handler runs during teardown; the capture stops with its audio
// ended and the task is cancelled before the overlay is deleted.
QVChatVoiceInput::~QVChatVoiceInput()
{
    kit::NotificationCenter::defaultCenter().removeObserver(this);
    stopCapture(true);
    dropTask();
    // The overlay belongs to the window while it is shown; it goes with its host all the same.
    delete overlay.data();
}

// Built on the first recording: most launches never show it.
QVChatVoiceRecordView* QVChatVoiceInput::chatVoiceV()
{
    // The QPointer clears when the overlay is deleted, so a new one is built on the next call.
    if (overlay)
        return overlay;
    overlay = new QVChatVoiceRecordView(kit::Rect{0, 0, kScreenWidth(), kScreenHeight()});
    // The blocks hold a weak pointer: once the input is gone, cancel and send do nothing.
    QPointer<QVChatVoiceInput> weak(this);
    overlay->chatCancelBlock = [weak] {
        if (weak)
            weak->cancelVoiceInput();
    };
    overlay->chatSendBlock = [weak] {
        if (weak)
            weak->sendVoiceText();
    };
    overlay->chatTextV->setDelegate(this);
    return overlay;
}

QString QVChatVoiceInput::configuredLocale()
{
    // Any other or missing language falls back to en-US; for example, zh-Hant gives zh-HK.
    const QString language = kit::UserDefaults::standardUserDefaults().stringForKey(QStringLiteral("configurationLanguage"));
    if (language == QLatin1String("zh-Hans"))
        return QStringLiteral("zh-CN");
    if (language == QLatin1String("zh-Hant"))
        return QStringLiteral("zh-HK");
    return QStringLiteral("en-US");
}

void QVChatVoiceInput::setUpRecognizer()
{
    setUpRecognizer(configuredLocale());
}

void QVChatVoiceInput::setUpRecognizer(const QString& localeIdentifier)
{
    // Replaces any earlier recogniser; a hold uses whichever one is current when it starts.
    chatRecognizer = std::make_unique<kit::SpeechRecognizer>(localeIdentifier);
}

QString QVChatVoiceInput::recognizerLocale() const
{
    return chatRecognizer ? chatRecognizer->localeIdentifier() : QString();
}

// ---- mode toggle and permissions ----------------------------------------------------------------

void QVChatVoiceInput::chatBtnClickWithSender(kit::Button* sender)
{
    // The tag holds the mode: nonzero means voice mode, so a tap goes straight back to the
    // keyboard with no checks, while 0 goes on to the permission checks.
    if (sender->tag() != 0) {
        sender->setTag(0);
        host.chatVoiceBtn->setViewHidden(true);
        host.chatBtn->setImage(kit::Image::named(QStringLiteral("yuyin")));
        host.chatTextV->setViewHidden(false);
        host.chatLabel->setViewHidden(false);
        return;
    }
    // Weak pointers, because permission answers arrive later; if the input or the button is gone
    // by then, nothing happens.
    QPointer<QVChatVoiceInput> weak(this);
    QPointer<kit::Button> button(sender);
    auto& session = kit::AudioSession::sharedInstance();
    switch (session.recordPermission()) {
    case kit::RecordPermission::Undetermined:
        // The answer is moved to the main queue; a refusal does nothing here, and the next tap
        // reads Denied and shows the alert.
        session.requestRecordPermission([weak, button](bool granted) {
            kit::Dispatch::mainAsync([weak, button, granted] {
                if (weak && button && granted)
                    weak->checkSpeechAuthorization(button);
            });
        });
        break;
    case kit::RecordPermission::Granted:
        kit::Dispatch::mainAsync([weak, button] {
            if (weak && button)
                weak->checkSpeechAuthorization(button);
        });
        break;
    case kit::RecordPermission::Denied:
        kit::Dispatch::mainAsync([weak] {
            if (weak)
                weak->showMicrophoneAlert();
        });
        break;
    }
}

void QVChatVoiceInput::checkSpeechAuthorization(kit::Button* sender)
{
    QPointer<QVChatVoiceInput> weak(this);
    QPointer<kit::Button> button(sender);
    // Second gate, speech authorization, with the same weak, main-queue pattern; only Authorized
    // switches the mode.
    switch (kit::SpeechRecognizer::authorizationStatus()) {
    case kit::SpeechAuthorizationStatus::NotDetermined:
        kit::SpeechRecognizer::requestAuthorization([weak, button](kit::SpeechAuthorizationStatus status) {
            kit::Dispatch::mainAsync([weak, button, status] {
                if (weak && button && status == kit::SpeechAuthorizationStatus::Authorized)
                    weak->switchToVoiceMode(button);
            });
        });
        break;
    case kit::SpeechAuthorizationStatus::Authorized:
        kit::Dispatch::mainAsync([weak, button] {
            if (weak && button)
                weak->switchToVoiceMode(button);
        });
        break;
    case kit::SpeechAuthorizationStatus::Denied:
    case kit::SpeechAuthorizationStatus::Restricted:
        showSpeechAlert();
        break;
    }
}

void QVChatVoiceInput::showMicrophoneAlert()
{
    showPermissionAlert(QStringLiteral("chatMicrophoneAuth"));
}

void QVChatVoiceInput::showSpeechAlert()
{
    showPermissionAlert(QStringLiteral("chatSpeechAuth"));
}

void QVChatVoiceInput::showPermissionAlert(const QString& titleKey)
{
    if (!host.screen)
        return;
    auto* alert = new kit::AlertController(localizedString(titleKey), QString(), kit::AlertController::Style::Alert);
    alert->addAction({L("chatAuthRefuse"), kit::AlertAction::Style::Cancel});
    // Agree opens the system settings page where the permission can be granted; refuse only closes
    // the alert.
    alert->addAction({L("chatAuthAgree"), kit::AlertAction::Style::Destructive,
                      [](const kit::AlertAction&) { openSettingsPage(); }});
    alert->presentFrom(host.screen->view(), true);
}

void QVChatVoiceInput::openSettingsPage()
{
    kit::SettingsPage::open();
}

void QVChatVoiceInput::switchToVoiceMode(kit::Button* sender)
{
    // Tag 1 makes the next toggle tap return to the keyboard.
    sender->setTag(1);
    if (chatRecognizer)
        chatRecognizer->prepare();
    host.chatVoiceBtn->setViewHidden(false);
    host.chatBtn->setImage(kit::Image::named(QStringLiteral("jianpan")));

    host.chatTextV->setViewHidden(true);
    host.chatLabel->setViewHidden(true);
    // The text is cleared and the keyboard dismissed before the bar takes its fixed 50-point voice
    // height.
    host.chatTextV->setText(QString());
    host.chatTextV->resignFirstResponder();

    // Order matters: the table is resized first, the bar is placed at the table's bottom, and the
    // stop button 64 points above the bar; a table ending at 600 puts the bar at 600 and the stop
    // button at 536.
    setHeight(host.chatV, 50);
    setHeight(host.chatTextV, 44);
    setHeight(host.chatTabV, host.voiceTableHeight());
    setTop(host.chatV, host.chatTabV->frame().maxY());
    setTop(host.chatBtn, 7);
    setTop(host.stopButton, host.chatV->frame().y - 22 - 42);
    if (host.afterVoiceMode)
        host.afterVoiceMode();
}

// ---- hold, recognition, release -----------------------------------------------------------------

void QVChatVoiceInput::chatVoiceBtnClickDownWithSender(kit::GestureRecognizer* sender)
{
    using State = kit::GestureRecognizer::State;
    // Only Began starts a recording; Ended, Cancelled and Failed all lead to the delayed release,
    // and other states are ignored.
    switch (sender->state()) {
    case State::Began:
        break;
    case State::Ended:
    // A press taken away (a call, the window closing) ends like a release.
    case State::Cancelled:
    case State::Failed:
        chatVoiceBtnClick();
        return;
    default:
        return;
    }
    // Checked after the release cases, so a release still ends a recording even if the gate has
    // closed in the meantime.
    if (!host.gateButton->isUserInteractionEnabled())
        return;
    kit::SystemSound::play(kStartSoundID);
    // Both permissions are checked again on each press, since either may have changed after voice
    // mode was entered.
    if (kit::AudioSession::sharedInstance().recordPermission() != kit::RecordPermission::Granted) {
        showMicrophoneAlert();
        return;
    }
    if (kit::SpeechRecognizer::authorizationStatus() != kit::SpeechAuthorizationStatus::Authorized) {
        showSpeechAlert();
        return;
    }
    if (chatAudio.isRunning()) {
        // Pressed again before the release step: only the capture stops; that step still decides.
        stopCapture(true);
        dropTask();
        return;
    }
    QString error;
    if (!startRecognition(&error)) {
        // No recogniser for the language, or no microphone: say so rather than only click.
        showToast(L("chatVoiceUnavailable"));
        return;
    }
    // The overlay joins the key window only once recording has started, with the first animation
    // running and the second stopped until text arrives.
    QVChatVoiceRecordView* view = chatVoiceV();
    view->chatAnimateImageV1->startAnimating();
    view->chatAnimateImageV2->stopAnimating();
    if (kit::Window* window = currentKeyWindow())
        window->addSubview(view);
    setOverlayUp(true);
}

bool QVChatVoiceInput::startRecognition(QString* error)
{
    if (!chatRecognizer || !chatRecognizer->isAvailable()) {
        *error = QStringLiteral("no recogniser for this language");
        return false;
    }
    dropTask();
    // Each recording gets a fresh request that reports partial results, so the overlay text
    // updates while the user speaks.
    chatRequest = std::make_shared<kit::SpeechAudioBufferRecognitionRequest>();
    chatRequest->setShouldReportPartialResults(true);

    // The handler captures this turn; anything still arriving for an earlier turn is dropped in
    // handleRecognitionResult.
    const quint64 turn = ++voiceTurn;
    QPointer<QVChatVoiceInput> weak(this);
    chatTask = chatRecognizer->recognitionTask(
        chatRequest, [weak, turn](const std::optional<kit::SpeechRecognitionResult>& result,
                                  const std::optional<kit::SpeechError>& failure) {
            if (weak)
                weak->handleRecognitionResult(turn, result, failure);
        });

    kit::AudioInputNode* input = chatAudio.inputNode();
    // A tap left from an earlier recording would make this one a second tap on the bus.
    input->removeTapOnBus(0);
    // The audio thread only hands buffers to this recording's request.
    input->installTapOnBus(0, kTapBufferSize, input->outputFormatForBus(0),
                           [request = chatRequest](const kit::AudioPCMBuffer& buffer) {
                               request->appendAudioPCMBuffer(buffer);
                           });
    chatAudio.prepare();
    // A failed start undoes the tap, the task and the request, so the next press starts from
    // nothing.
    if (!chatAudio.startAndReturnError(error)) {
        input->removeTapOnBus(0);
        dropTask();
        chatRequest.reset();
        return false;
    }
    return true;
}

void QVChatVoiceInput::handleRecognitionResult(quint64 turn, const std::optional<kit::SpeechRecognitionResult>& result,
                                               const std::optional<kit::SpeechError>& error)
{
    // Only the recording under way listens to its task.
    if (turn != voiceTurn || !chatTask)
        return;
    // A non-final result with no error updates the text; once it is non-empty, the overlay
    // switches to the talking animation and shows its send controls.
    if (result && !result->isFinal && !error) {
        voiceText = result->bestTranscription;
        QVChatVoiceRecordView* view = chatVoiceV();
        view->chatTextV->setText(voiceText);
        if (voiceText.isEmpty())
            return;
        view->chatAnimateImageV1->stopAnimating();
        view->chatAnimateImageV1->setViewHidden(true);
        view->chatAnimateImageV2->startAnimating();
        view->chatAnimateImageV2->setViewHidden(false);
        view->chatShowImageV->setViewHidden(false);
        view->chatTextButton->setViewHidden(false);
        view->fitBubbleGrowing();
        return;
    }
    // A final result or an error ends the capture; the overlay waits for the release step.
    stopCapture(false);
    // With the task dropped, later callbacks of this turn return early because chatTask is null.
    chatRequest.reset();
    dropTask();
}

void QVChatVoiceInput::chatVoiceBtnClick()
{
    QPointer<QVChatVoiceInput> weak(this);
    // The turn is read when the release happens: a new hold that starts within the 0.6 s delay
    // changes it, so this release leaves the new recording alone.
    const quint64 turn = voiceTurn;
    kit::Dispatch::mainAfter(kReleaseDelay, [weak, turn] {
        if (weak && weak->voiceTurn == turn)
            weak->endVoiceRecording();
    });
}

void QVChatVoiceInput::endVoiceRecording()
{
    stopCapture(true);
    dropTask();
    if (!overlay)
        return; // never shown: the press found no recogniser or microphone
    // With no recognised text the overlay is reset to its idle look and removed; otherwise it
    // stays up with its text editable and cancel and send enabled.
    if (overlay->chatTextV->text().isEmpty()) {
        overlay->chatAnimateImageV1->stopAnimating();
        overlay->chatAnimateImageV2->stopAnimating();
        overlay->chatCancel->setUserInteractionEnabled(false);
        overlay->chatSend->setUserInteractionEnabled(false);
        overlay->chatAnimateImageV1->setViewHidden(false);
        overlay->chatTextButton->setViewHidden(true);
        overlay->chatShowImageV->setViewHidden(true);
        overlay->chatTextV->setUserInteractionEnabled(false);
        overlay->chatTextV->setText(QString());
        overlay->chatAnimateImageV2->setViewHidden(true);
        overlay->removeFromSuperview();
        setOverlayUp(false);
        return;
    }
    overlay->chatAnimateImageV2->stopAnimating();
    overlay->chatTextV->setUserInteractionEnabled(true);
    overlay->chatCancel->setUserInteractionEnabled(true);
    overlay->chatSend->setUserInteractionEnabled(true);
}

// endAudio matters only while the engine runs, telling the request that no more audio follows; the
// stop after a final result passes false because the request is dropped right after.
void QVChatVoiceInput::stopCapture(bool endAudio)
{
    if (chatAudio.isRunning()) {
        chatAudio.stop();
        if (endAudio && chatRequest)
            chatRequest->endAudio();
    }
    // The tap goes whenever the engine stops, so the next recording installs the only one.
    chatAudio.inputNode()->removeTapOnBus(0);
}

void QVChatVoiceInput::dropTask()
{
    if (chatTask) {
        chatTask->cancel();
        chatTask.reset();
    }
}

// ---- the overlay's buttons ----------------------------------------------------------------------

void QVChatVoiceInput::cancelVoiceInput()
{
    stopCapture(true);
    dropTask();
    setOverlayUp(false);
}

void QVChatVoiceInput::sendVoiceText()
{
    stopCapture(true);
    dropTask();
    // What is sent is the overlay text, which the user may have edited, not voiceText.
    const QString text = overlay->chatTextV->text();
    // An empty overlay sends nothing and shows a toast; otherwise the host sends and the text is
    // cleared for the next recording.
    if (text.isEmpty()) {
        showToast(L("mavroSendEmptyMsg"));
    } else {
        host.sendButtonClickWithText(text);
        overlay->chatTextV->setText(QString());
    }
    setOverlayUp(false);
}

void QVChatVoiceInput::setOverlayUp(bool up)
{
    // Calls with an unchanged state do nothing, so the observers are added once for each showing.
    if (overlayUp == up)
        return;
    overlayUp = up;
    // The host is told before observation starts, so its own keyboard handlers stand back first.
    if (host.setChatOrVoice)
        host.setChatOrVoice(up);
    // While the overlay is up the keyboard moves its buttons and bubble instead of the input bar.
    auto& center = kit::NotificationCenter::defaultCenter();
    if (up) {
        center.addObserver(this, kit::Keyboard::willShowNotification, nullptr,
                           [this](const kit::Notification& n) { keyboardWillChange(n); });
        center.addObserver(this, kit::Keyboard::willHideNotification, nullptr,
                           [this](const kit::Notification& n) { keyboardWillHide(n); });
    } else {
        center.removeObserver(this);
    }
}

// ---- keyboard and editing over the overlay ------------------------------------------------------

void QVChatVoiceInput::keyboardWillChange(const kit::Notification& notification)
{
    const auto info = kit::Keyboard::info(notification);
    if (!info || !overlayUp)
        return;
    // The buttons go 10 points above the keyboard or 52 points above the bottom picture, whichever
    // is higher on screen; with a screen of 800, a keyboard of 300 and the picture at 700,
    // min(414, 572) gives 414.
    const double k = info->endFrame.height;
    QPointer<QVChatVoiceRecordView> view = overlay;
    kit::View::animate(info->duration, [view, k] {
        if (!view)
            return;
        // A desktop has no on-screen keyboard (a zero-height frame): the buttons then stay above
        // the bottom picture instead of sliding onto it.
        const double top = std::min(kScreenHeight() - k - 10 - 76, view->chatVoiceView->frame().y - 52 - 76);
        setTop(view->chatCancel, top);
        setTop(view->chatSend, top);
        // The image sits 4 points above the send button, so it is placed after the buttons have
        // moved.
        setTop(view->chatShowImageV, view->chatSend->frame().y - 4 - view->chatShowImageV->frame().height);
        view->fitBubbleDirect();
    });
}

void QVChatVoiceInput::keyboardWillHide(const kit::Notification& notification)
{
    const auto info = kit::Keyboard::info(notification);
    if (!info || !overlayUp)
        return;
    QPointer<QVChatVoiceRecordView> view = overlay;
    kit::View::animate(info->duration, [view] {
        if (!view)
            return;
        // With the keyboard gone, the buttons' tops return to 128 points above the bottom picture.
        const double top = view->chatVoiceView->frame().y - 52 - 76;
        setTop(view->chatCancel, top);
        setTop(view->chatSend, top);
        setTop(view->chatShowImageV, view->chatSend->frame().y - 4 - view->chatShowImageV->frame().height);
        view->fitBubbleDirect();
    });
}

bool QVChatVoiceInput::shouldChangeTextInRange(kit::TextView*, kit::Range, const QString&)
{
    return true;
}

void QVChatVoiceInput::textViewDidChange(kit::TextView*)
{
    // Only the overlay's text view has this object as its delegate, so the overlay exists whenever
    // this runs.
    overlay->fitBubbleAfterEdit();
}
