#pragma once
// The voice input's tests share this: a small host screen and scripted microphone and recogniser.
#include "chat/QVChatVoiceInput.h"
#include "chat/QVChatVoiceRecordBtn.h"
#include "chat/QVChatVoiceRecordView.h"
#include "services/QVLayout.h"
#include "support/Snapshot.h"
#include "support/TempHome.h"
#include "support/Touch.h"

#include "kit/ui/AlertController.h"
#include "kit/ui/Button.h"
#include "kit/core/Dispatch.h"
#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/Image.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Keyboard.h"
#include "kit/ui/Label.h"
#include "kit/system/SettingsPage.h"
#include "kit/ui/TextView.h"
#include "kit/core/UserDefaults.h"
#include "kit/ui/ViewController.h"
#include "kit/ui/Window.h"
#include "kit/testing/ScriptedAudioBackend.h"
#include "kit/testing/ScriptedSpeechBackend.h"

#include <QRegularExpression>
#include <QtTest>

using kit::RecordPermission;
using kit::Rect;
using kit::SpeechAuthorizationStatus;
using kit::testing::ScriptedAudioBackend;
using kit::testing::ScriptedSpeechBackend;

namespace voicefixture {

// The smallest host: an input bar like the AI chat's, a clear button that gates the hold, and a
// send that only records what it was given.
class VoiceHost final : public kit::ViewController {
public:
    kit::View* chatTabV = nullptr;
    kit::View* chatV = nullptr;
    kit::Label* chatLabel = nullptr;
    kit::TextView* chatTextV = nullptr;
    kit::Button* chatBtn = nullptr;
    kit::Button* chatVoiceBtn = nullptr;
    kit::Button* stopButton = nullptr;
    kit::Button* rightButton = nullptr;
    QVChatVoiceInput* voice = nullptr;
    QStringList sent;
    bool chatOrVoice = false;

    void sendButtonClickWithText(const QString& text) { sent << text; }

protected:
    void viewDidLoad() override
    {
        const double W = kScreenWidth();
        const double H = kScreenHeight();
        const double S = statusBarHeight();
        const double B = bottomSafeAreaInset();
        rightButton = new kit::Button(Rect{W - 50, S, 40, 40}, view());
        chatTabV = new kit::View(Rect{0, S + 44, W, H - (S + 44) - 50 - (B + 49)}, view());
        chatV = new kit::View(Rect{0, chatTabV->frame().maxY(), W, 50}, view());
        chatLabel = new kit::Label(Rect{70, 3, W - 40, 44}, chatV);
        chatBtn = new kit::Button(Rect{15, 7, 36, 36}, chatV);
        chatBtn->setImage(kit::Image::named(QStringLiteral("yuyin")));
        chatTextV = new kit::TextView(Rect{60, 3, W - 80, 44}, chatV);
        chatVoiceBtn = new kit::Button(chatTextV->frame(), chatV);
        chatVoiceBtn->setViewHidden(true);
        stopButton = new kit::Button(Rect{W * 0.5 - 66, chatV->frame().y - 22 - 42, 132, 42}, view());

        const auto voiceTableHeight = [] {
            return kScreenHeight() - (statusBarHeight() + 44) - 50 - (bottomSafeAreaInset() + 49);
        };
        voice = new QVChatVoiceInput(QVChatVoiceInput::hostOf(this, voiceTableHeight), this);
        voice->setUpRecognizer();
    }
};

// A press that reaches the talk button while the overlay covers the window: the overlay takes a
// real finger's touches, so the recogniser's steps are played directly.
class ScriptedPress final : public kit::GestureRecognizer {
public:
    void to(State state) { setState(state); }

protected:
    void touchBegan(const kit::Touch&) override {}
    void touchMoved(kit::Point) override {}
    void touchEnded(kit::Point) override {}
};

QPoint middle(const kit::View* view)
{
    return {int(view->frame().width / 2), int(view->frame().height / 2)};
}

// The title of the alert shown over the screen's window; empty when there is none.
QString presentedAlertTitle(kit::ViewController* screen)
{
    QWidget* window = screen->view()->window();
    const auto alerts = window->findChildren<kit::AlertController*>();
    return alerts.isEmpty() ? QString() : alerts.front()->title();
}

kit::Button* buttonTitled(QWidget* window, const QString& title)
{
    for (kit::Button* button : window->findChildren<kit::Button*>()) {
        if (button->currentTitle() == title)
            return button;
    }
    return nullptr;
}

} // namespace voicefixture

using namespace voicefixture;

// Installs the scripted backends and a fresh data root for each case; helpers drive a person's holds.
class VoiceTestBase : public QObject {
protected:
    std::unique_ptr<TempHome> home;
    std::shared_ptr<ScriptedAudioBackend> audio;
    std::shared_ptr<ScriptedSpeechBackend> speech;
    std::unique_ptr<kit::Window> window;
    VoiceHost* screen = nullptr;
    QPointer<kit::LongPressGestureRecognizer> hold;

    QVChatVoiceRecordView* overlay() const { return screen->voice->chatVoiceV(); }
    bool overlayShown() const { return overlay()->superview() == window.get(); }

    void makeScreen()
    {
        window = std::make_unique<kit::Window>();
        screen = new VoiceHost;
        window->setRootViewController(screen);
        window->makeKeyAndVisible();
        screen->loadViewIfNeeded();
        const auto holds = screen->chatVoiceBtn->findChildren<kit::LongPressGestureRecognizer*>();
        QCOMPARE(holds.size(), 1);
        // The platform's half second makes every hold slow; the steps do not depend on it.
        holds.front()->setMinimumPressDuration(0.01);
        hold = holds.front();
    }

    void toVoiceMode()
    {
        touch::tap(screen->chatBtn, middle(screen->chatBtn));
        QTRY_COMPARE(screen->chatBtn->tag(), 1);
    }

    // Presses the talk button until the long press has begun.
    void pressTalk()
    {
        const int soundsBefore = int(audio->playedSounds().size());
        touch::press(screen->chatVoiceBtn, middle(screen->chatVoiceBtn));
        QTRY_COMPARE(hold->state(), kit::GestureRecognizer::State::Began);
        QVERIFY(audio->playedSounds().size() > soundsBefore || !screen->rightButton->isUserInteractionEnabled());
    }
    void releaseTalk() { touch::release(screen->chatVoiceBtn, middle(screen->chatVoiceBtn)); }

    void pressUnderOverlay(kit::GestureRecognizer::State state)
    {
        ScriptedPress press;
        press.addTarget(screen->voice, [this](kit::GestureRecognizer* r) { screen->voice->chatVoiceBtnClickDownWithSender(r); });
        press.to(state);
    }

    // Runs the main loop until every release step scheduled before now has run.
    static void waitPastReleaseStep()
    {
        bool passed = false;
        kit::Dispatch::mainAfter(QVChatVoiceInput::kReleaseDelay, [&passed] { passed = true; });
        QTRY_VERIFY(passed);
    }

    void setUpVoice()
    {
        // The engine refuses a second tap on its bus with this warning: no road may cause it.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("second tap")));
        home = TempHome::withLanguage(QStringLiteral("en"));
        audio = std::make_shared<ScriptedAudioBackend>();
        speech = std::make_shared<ScriptedSpeechBackend>();
        kit::AudioBackend::install(audio);
        kit::SpeechBackend::install(speech);
        kit::View::setAnimationsEnabled(false);
    }
    void tearDownVoice()
    {
        delete screen;
        screen = nullptr;
        window.reset();
        kit::AudioBackend::install(nullptr);
        kit::SpeechBackend::install(nullptr);
        kit::UserDefaults::resetStandardForTesting();
        home.reset();
    }
};
