/*
 * Drives the chat screen's voice input through the shared voice fixture, whose fake audio and
 * speech services are rebuilt for every row by init and cleanup. Most tests set the fakes'
 * permission statuses, answers, start errors or interface language first and only then call
 * makeScreen. The hold tests change the statuses after toVoiceMode instead, so the toggle passes
 * and only the hold's own checks meet them. The tests cover the keyboard/voice toggle and its
 * Settings alert, the checks a hold makes before recording, the recogniser's locale, the "not
 * available" toast, and how a posted keyboard frame moves the overlay's buttons.
 */
#include "VoiceTestFixture.h"

#include "services/QVToast.h"

#include "kit/ui/ProgressOverlay.h"

// The toggle, the hold's checks, the recogniser's language, and the overlay over the keyboard.
class VoicePermissionsTest final : public VoiceTestBase {
    Q_OBJECT
private slots:
    // Every data row gets its own setUpVoice and tearDownVoice pair, so request counters and
    // played sounds are read per row.
    void init() { setUpVoice(); }
    void cleanup() { tearDownVoice(); }

    // The toggle asks what is undetermined, alerts on a refusal it finds, and only with both
    // permissions switches to voice mode.
    void togglePermissions_data()
    {
        // The enum columns are stored as int and cast back with RecordPermission(...) and
        // SpeechAuthorizationStatus(...) when fetched.
        QTest::addColumn<int>("microphone");
        // The answer columns are what the fakes reply if they are asked. In rows whose status is
        // already decided they hold the granting value, so any refusal in the outcome can only
        // come from the starting status.
        QTest::addColumn<bool>("microphoneAnswer");
        QTest::addColumn<int>("recognition");
        QTest::addColumn<int>("recognitionAnswer");
        QTest::addColumn<bool>("voiceMode");
        // An empty alert means no alert may be presented at all.
        QTest::addColumn<QString>("alert");
        using R = RecordPermission;
        using S = SpeechAuthorizationStatus;
        QTest::newRow("both granted") << int(R::Granted) << true << int(S::Authorized) << int(S::Authorized) << true << "";
        QTest::newRow("microphone asked, granted") << int(R::Undetermined) << true << int(S::Authorized) << int(S::Authorized) << true << "";
        // A refusal given at the system prompt raises no Settings alert: the user has just
        // answered.
        QTest::newRow("microphone asked, refused") << int(R::Undetermined) << false << int(S::Authorized) << int(S::Authorized) << false << "";
        // The answer here is true, yet voice mode stays off, so a denied microphone ends in the
        // alert whatever the fake would reply.
        QTest::newRow("microphone denied") << int(R::Denied) << true << int(S::Authorized) << int(S::Authorized) << false << "Please allow microphone access in Settings";
        QTest::newRow("recognition asked, granted") << int(R::Granted) << true << int(S::NotDetermined) << int(S::Authorized) << true << "";
        QTest::newRow("recognition asked, refused") << int(R::Granted) << true << int(S::NotDetermined) << int(S::Denied) << false << "";
        QTest::newRow("recognition denied") << int(R::Granted) << true << int(S::Denied) << int(S::Authorized) << false << "Please allow speech recognition in Settings";
        // Restricted is treated like denied and gets the same alert text.
        QTest::newRow("recognition restricted") << int(R::Granted) << true << int(S::Restricted) << int(S::Authorized) << false << "Please allow speech recognition in Settings";
    }
    void togglePermissions()
    {
        QFETCH(int, microphone);
        QFETCH(bool, microphoneAnswer);
        QFETCH(int, recognition);
        QFETCH(int, recognitionAnswer);
        QFETCH(bool, voiceMode);
        QFETCH(QString, alert);
        audio->setRecordPermission(RecordPermission(microphone));
        audio->setPermissionAnswer(microphoneAnswer);
        speech->setAuthorizationStatus(SpeechAuthorizationStatus(recognition));
        speech->setAuthorizationAnswer(SpeechAuthorizationStatus(recognitionAnswer));
        makeScreen();
        // Typed text is there to show that entering voice mode clears the field, while a failed
        // toggle keeps it.
        screen->chatTextV->setText(QStringLiteral("typed"));
        touch::tap(screen->chatBtn, middle(screen->chatBtn));
        // Every answer goes through the main queue: wait until the last possible step has run.
        QTRY_VERIFY(voiceMode ? screen->chatBtn->tag() == 1
                              : (!alert.isEmpty() ? !presentedAlertTitle(screen).isEmpty()
                                                  : audio->permissionRequests() + speech->authorizationRequests() > 0));
        // The polled condition only proves that the last step has started. One more pass of the
        // event loop lets anything queued behind it run before the exact values are compared.
        QCoreApplication::processEvents();
        // The button's tag holds the mode: 1 for voice, 0 for keyboard.
        QCOMPARE(screen->chatBtn->tag(), voiceMode ? 1 : 0);
        QCOMPARE(presentedAlertTitle(screen), alert);
        // The hold-to-talk button and the text field are never visible together.
        QCOMPARE(screen->chatVoiceBtn->isViewHidden(), !voiceMode);
        QCOMPARE(screen->chatTextV->isViewHidden(), voiceMode);
        QCOMPARE(screen->chatTextV->text(), voiceMode ? QString() : QStringLiteral("typed"));
        // The rest checks the voice-mode layout and the way back, which only make sense once voice
        // mode was entered.
        if (!voiceMode)
            return;
        QCOMPARE(screen->chatBtn->image(), kit::Image::named(QStringLiteral("jianpan")));
        // The chat bar is 50 points tall and starts right where the table ends.
        QCOMPARE(screen->chatV->frame().height, 50.0);
        QCOMPARE(screen->chatV->frame().y, screen->chatTabV->frame().maxY());
        // 812 - 88 - 50 - 83 = 591 points. The 50 is the chat bar height checked just above.
        QCOMPARE(screen->chatTabV->frame().height, 812.0 - 88 - 50 - 83);
        // The stop button's top sits 64 points above the chat bar.
        QCOMPARE(screen->stopButton->frame().y, screen->chatV->frame().y - 64);

        // Pressed again: keyboard mode, with the picture "yuyin".
        touch::tap(screen->chatBtn, middle(screen->chatBtn));
        // Going back to the keyboard happens at once, without a queued step, so no wait is needed
        // here.
        QCOMPARE(screen->chatBtn->tag(), 0);
        QVERIFY(screen->chatVoiceBtn->isViewHidden());
        QVERIFY(!screen->chatTextV->isViewHidden());
        QCOMPARE(screen->chatBtn->image(), kit::Image::named(QStringLiteral("yuyin")));
    }

    // The alert's second button opens the settings page; the first only closes it.
    void alertButtons_data()
    {
        QTest::addColumn<QString>("button");
        // How much kit::SettingsPage::openCount must grow after the button is tapped.
        QTest::addColumn<int>("opened");
        QTest::newRow("refuse") << "Not Now" << 0;
        QTest::newRow("agree") << "Open Settings" << 1;
    }
    void alertButtons()
    {
        QFETCH(QString, button);
        QFETCH(int, opened);
        // A denied microphone makes the first tap raise the alert instead of switching modes.
        audio->setRecordPermission(RecordPermission::Denied);
        makeScreen();
        touch::tap(screen->chatBtn, middle(screen->chatBtn));
        // The alert arrives through the main queue, so it is polled for.
        QTRY_VERIFY(!presentedAlertTitle(screen).isEmpty());
        saveSnapshot(window.get(), QStringLiteral("voice-microphone-alert"));
        // The button is found by its title anywhere in the window, so the row's text must match
        // the alert exactly.
        kit::Button* action = buttonTitled(window.get(), button);
        QVERIFY(action);
        // openCount is not reset between rows, so only the difference is compared. For example,
        // the "agree" row expects before + 1.
        const int before = kit::SettingsPage::openCount();
        touch::tap(action, middle(action));
        // Both buttons dismiss the alert.
        QTRY_VERIFY(presentedAlertTitle(screen).isEmpty());
        QCOMPARE(kit::SettingsPage::openCount(), before + opened);
    }

    // A hold checks again, plays the click first, and never brings up the system's prompt.
    void holdGates_data()
    {
        // True stands for an answer already under way. The test shows it by disabling the right
        // button's interaction.
        QTest::addColumn<bool>("answering");
        QTest::addColumn<int>("microphone");
        QTest::addColumn<int>("recognition");
        QTest::addColumn<QString>("alert");
        using R = RecordPermission;
        using S = SpeechAuthorizationStatus;
        // With an answer under way, a hold does nothing at all: no sound and no alert, even though
        // both permissions are granted.
        QTest::newRow("answer under way") << true << int(R::Granted) << int(S::Authorized) << "";
        // Unlike the toggle, a hold treats an undetermined microphone like a denied one and shows
        // the Settings alert.
        QTest::newRow("microphone undetermined") << false << int(R::Undetermined) << int(S::Authorized) << "Please allow microphone access in Settings";
        QTest::newRow("microphone denied") << false << int(R::Denied) << int(S::Authorized) << "Please allow microphone access in Settings";
        QTest::newRow("recognition undetermined") << false << int(R::Granted) << int(S::NotDetermined) << "Please allow speech recognition in Settings";
    }
    void holdGates()
    {
        QFETCH(bool, answering);
        QFETCH(int, microphone);
        QFETCH(int, recognition);
        QFETCH(QString, alert);
        makeScreen();
        toVoiceMode();
        audio->setRecordPermission(RecordPermission(microphone));
        speech->setAuthorizationStatus(SpeechAuthorizationStatus(recognition));
        // The disabled right button is what the hold reads as an answer under way.
        screen->rightButton->setUserInteractionEnabled(!answering);
        pressTalk();
        // Sound 1520 is recorded as soon as the press arrives, before the failing permission check
        // ends the hold.
        QCOMPARE(audio->playedSounds(), answering ? QList<int>{} : QList<int>{1520});
        releaseTalk();
        // The alert is compared only after release, so it may come from either the press or the
        // release.
        QCOMPARE(presentedAlertTitle(screen), alert);
        QVERIFY(!overlayShown());
        QVERIFY(!screen->chatOrVoice);
        QVERIFY(!audio->isCapturing());
        // Zero requests on both fakes show that the hold never asked the system.
        QCOMPARE(audio->permissionRequests(), 0);
        QCOMPARE(speech->authorizationRequests(), 0);
    }

    // An audio engine that fails to start leaves no overlay and no voice state, and it does not
    // spoil the next hold.
    void failedEngineStartShowsNoOverlay()
    {
        makeScreen();
        toVoiceMode();
        // Every capture start on the fake fails with this message until it is cleared.
        audio->setStartError(QStringLiteral("device busy"));
        pressTalk();
        QVERIFY(!overlayShown());
        QVERIFY(!screen->chatOrVoice);
        releaseTalk();
        // Lets the delayed release step run, so a late overlay from the failed press would be
        // caught.
        waitPastReleaseStep();
        QVERIFY(!overlayShown());
        QTRY_VERIFY(!currentOverlay()); // the toast saying so takes every touch while shown
        // The tap of the failed start is gone: the next hold installs the only one.
        audio->setStartError({});
        // With the error cleared, the same screen starts a normal recording.
        pressTalk();
        QVERIFY(overlayShown());
        QVERIFY(audio->feed(audio->tone(1024)));
        // Exactly the 1024 frames fed arrive, which is what a single installed tap delivers.
        QCOMPARE(speech->lastRecognition()->framesReceived(), 1024);
        releaseTalk();
    }

    // The recogniser's language follows the interface language.
    void recognizerLocale_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("locale");
        // With no stored language the recogniser falls back to en-US.
        QTest::newRow("missing") << QString() << "en-US";
        QTest::newRow("en") << "en" << "en-US";
        QTest::newRow("zh-Hans") << "zh-Hans" << "zh-CN";
        // zh-Hans maps to zh-CN and zh-Hant maps to zh-HK.
        QTest::newRow("zh-Hant") << "zh-Hant" << "zh-HK";
    }
    void recognizerLocale()
    {
        QFETCH(QString, language);
        QFETCH(QString, locale);
        // The language is read from the shared standard defaults under the key
        // configurationLanguage.
        auto& defaults = kit::UserDefaults::standardUserDefaults();
        // An empty row removes the key instead of storing an empty string, which tests the missing
        // case.
        if (language.isEmpty())
            defaults.removeObjectForKey(QStringLiteral("configurationLanguage"));
        else
            defaults.setObject(language, QStringLiteral("configurationLanguage"));
        makeScreen();
        toVoiceMode();
        pressTalk();
        // A recognition is created at the press, so its locale can be read before release.
        QVERIFY(speech->lastRecognition());
        QCOMPARE(speech->lastRecognition()->locale(), locale);
        releaseTalk();
    }

    // No recogniser for the interface language, or no microphone: a hold says so in that language.
    void holdWithoutVoiceInputSaysSo_data()
    {
        QTest::addColumn<QString>("language");
        // The locales the fake speech service reports as supported.
        QTest::addColumn<QStringList>("recognisers");
        QTest::addColumn<QString>("startError");
        QTest::addColumn<QString>("toast");
        // zh-Hans needs zh-CN, which is not in the list, so the toast appears in the interface
        // language.
        QTest::newRow("no Mandarin recogniser") << "zh-Hans" << QStringList{"en-US"} << "" << "此处无法使用语音输入";
        QTest::newRow("no Cantonese recogniser") << "zh-Hant" << QStringList{"en-US"} << "" << "此處無法使用語音輸入";
        // The recogniser for en is available, but the microphone fails to start.
        QTest::newRow("no microphone") << "en" << QStringList{"en-US"} << "no input device"
                                       << "Voice input is not available here";
    }
    void holdWithoutVoiceInputSaysSo()
    {
        QFETCH(QString, language);
        QFETCH(QStringList, recognisers);
        QFETCH(QString, startError);
        QFETCH(QString, toast);
        kit::UserDefaults::standardUserDefaults().setObject(language, QStringLiteral("configurationLanguage"));
        speech->setSupportedLocales(recognisers);
        if (!startError.isEmpty())
            audio->setStartError(startError);
        makeScreen();
        toVoiceMode();
        pressTalk();
        // The toast is the current overlay, not the voice overlay checked below.
        QVERIFY(currentOverlay());
        QCOMPARE(currentOverlay()->label()->text(), toast);
        QVERIFY(!overlayShown());
        QVERIFY(!audio->isCapturing());
        // When the locale is missing, no recognition is created at all. A start failure happens
        // after that check, so this is only asserted in the recogniser rows.
        if (startError.isEmpty())
            QVERIFY(!speech->lastRecognition());
        releaseTalk();
        waitPastReleaseStep();
        QVERIFY(!overlayShown());
        // Nothing is sent even after the release step has run.
        QVERIFY(screen->sent.isEmpty());
    }

    // The keyboard over the overlay lifts its buttons 10 points above it; hidden, they go back.
    void keyboardMovesOverlay()
    {
        makeScreen();
        toVoiceMode();
        pressTalk();
        // Partial text gives the overlay something to review, so its buttons are laid out.
        speech->lastRecognition()->sendPartial(QStringLiteral("hello"));
        QTRY_COMPARE(overlay()->chatTextV->text(), QStringLiteral("hello"));
        releaseTalk();
        // Send becomes enabled once the release step has moved the overlay into review.
        QTRY_VERIFY(overlay()->chatSend->isUserInteractionEnabled());
        const double W = kScreenWidth();
        const double H = kScreenHeight();
        // The resting positions are captured before any keyboard is posted, so the hide case can
        // be compared against them.
        const double restTop = overlay()->chatSend->frame().y;
        const double tableHeight = screen->chatTabV->frame().height;

        // A 336-point keyboard at the bottom of the screen places Send and Cancel tops 86 points
        // above the keyboard's top.
        kit::Keyboard::post(kit::Keyboard::willShowNotification, Rect{0, H - 336, W, 336});
        QCOMPARE(overlay()->chatSend->frame().y, H - 336 - 86);
        QCOMPARE(overlay()->chatCancel->frame().y, H - 336 - 86);
        // The image view ends 4 points above Send, and the text button ends 12 points above the
        // image view.
        QCOMPARE(overlay()->chatShowImageV->frame().maxY(), overlay()->chatSend->frame().y - 4);
        QCOMPARE(overlay()->chatTextButton->frame().maxY(), overlay()->chatShowImageV->frame().y - 12);
        // However high the buttons rise, the text button stays below the status bar plus 84
        // points.
        QVERIFY(overlay()->chatTextButton->frame().y >= statusBarHeight() + 44 + 40);
        // Only the overlay moves: the table behind it keeps its height.
        QCOMPARE(screen->chatTabV->frame().height, tableHeight);
        saveSnapshot(window.get(), QStringLiteral("voice-input-keyboard"));

        // Hiding the keyboard moves Send back to where it rested before.
        kit::Keyboard::post(kit::Keyboard::willHideNotification, Rect{0, H, W, 336});
        QCOMPARE(overlay()->chatSend->frame().y, restTop);
        // At rest, Send's top is 128 points (52 + 76) above the voice view's top.
        QCOMPARE(overlay()->chatSend->frame().y, overlay()->chatVoiceView->frame().y - 52 - 76);

        // A desktop's keyboard has no height: the buttons stay where they are.
        kit::Keyboard::post(kit::Keyboard::willShowNotification, Rect{0, H, W, 0});
        QCOMPARE(overlay()->chatSend->frame().y, restTop);
    }
};

QTEST_MAIN(VoicePermissionsTest)
#include "tst_voicepermissions.moc"
