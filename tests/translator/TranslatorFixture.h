#pragma once
// The translator's tests share this: the in-process devserver, scripted audio, recogniser and
// synthesiser, a fresh data root per case, and the translator as the window's root.
#include "model/QVSaveReadLanguageTool.h"
#include "services/QVLocalization.h"
#include "services/QVNetworkAvailable.h"
#include "services/QVUserInfo.h"
#include "support/ChatRecords.h"
#include "support/ServiceSettings.h"
#include "support/Snapshot.h"
#include "support/TempHome.h"
#include "tools/devserver/DevServer.h"
#include "translator/QVLanguageFrameModel.h"
#include "translator/QVTranslatorViewController.h"

#include "kit/core/UserDefaults.h"
#include "kit/media/AudioBackend.h"
#include "kit/media/SpeechBackend.h"
#include "kit/media/SpeechSynthesisBackend.h"
#include "kit/security/Keychain.h"
#include "kit/testing/ScriptedAudioBackend.h"
#include "kit/testing/ScriptedSpeechBackend.h"
#include "kit/testing/ScriptedSpeechSynthesisBackend.h"
#include "kit/ui/Button.h"
#include "kit/ui/TableView.h"
#include "kit/ui/TextView.h"
#include "kit/ui/Window.h"

#include <QPointer>
#include <QThreadPool>
#include <QtTest>

namespace translatortest {

inline const QString kLoginPath = QStringLiteral("/user/login");
inline const QString kStreamPath = QStringLiteral("/chat/streaming_completion/translator");

inline QString L(const char* key) { return localizedString(QString::fromLatin1(key)); }
inline QString failureText() { return L("createResultFailed"); }

// A stream of translator events (each a piece, or a raw line when it starts with "data:" or ":").
inline devserver::Reply events(const QStringList& pieces, bool holdOpen = false, int intervalMs = 0)
{
    devserver::Reply reply;
    QList<QByteArray> chunks;
    for (const QString& piece : pieces)
        chunks << (piece.startsWith(QLatin1String("data:")) || piece.startsWith(QLatin1Char(':'))
                       ? piece.toUtf8() + "\n\n"
                       : devserver::DevServer::translatorEvent(piece));
    reply.events = chunks;
    reply.holdOpen = holdOpen;
    reply.eventIntervalMs = intervalMs;
    return reply;
}

inline QStringList stored()
{
    const auto models = QVSaveReadLanguageTool::readModels();
    return models ? chatrecords::describe(*models) : QStringList{QStringLiteral("none")};
}

inline std::optional<QString> storedIdentifier()
{
    return kit::Keychain::passwordForService(QVUserInfo::keychainService(), QStringLiteral("userUUID"));
}

class Fixture {
public:
    devserver::DevServer server;
    std::unique_ptr<TempHome> home;
    std::unique_ptr<kit::Window> window;
    QPointer<QVTranslatorViewController> screen;
    std::shared_ptr<kit::testing::ScriptedSpeechSynthesisBackend> voices;
    std::shared_ptr<kit::testing::ScriptedSpeechBackend> recogniser;

    bool startAll()
    {
        if (!server.start())
            return false;
        pointServicesAt(server);
        kit::View::setAnimationsEnabled(false);
        kit::AudioBackend::install(std::make_shared<kit::testing::ScriptedAudioBackend>());
        return true;
    }
    void stopAll()
    {
        server.releaseHeldStreams();
        kit::AudioBackend::install(nullptr);
        kit::SpeechBackend::install(nullptr);
        kit::SpeechSynthesisBackend::install(nullptr);
    }
    // A fresh data root and scripted speech; the interface language as given.
    void freshCase(const QString& language = QStringLiteral("en"))
    {
        // The old root goes first: it puts back the setting that the new one then replaces.
        home.reset();
        home = TempHome::withLanguage(language);
        server.reset();
        networkAvailable = true;
        voices = std::make_shared<kit::testing::ScriptedSpeechSynthesisBackend>();
        kit::SpeechSynthesisBackend::install(voices);
        recogniser = std::make_shared<kit::testing::ScriptedSpeechBackend>();
        kit::SpeechBackend::install(recogniser);
    }
    void endCase()
    {
        server.releaseHeldStreams();
        delete screen.data();
        window.reset();
        QThreadPool::globalInstance()->waitForDone();
        home.reset();
    }
    // The translator as a host presents it: the window's root.
    void open()
    {
        window = std::make_unique<kit::Window>();
        screen = new QVTranslatorViewController;
        window->setRootViewController(screen);
        window->makeKeyAndVisible();
        QTRY_VERIFY(screen->isAppeared());
    }
    // Leaves the screen and opens a new one on the same data root.
    void reopen()
    {
        delete screen.data();
        window.reset();
        QThreadPool::globalInstance()->waitForDone();
        open();
    }
    QWidget* input() const { return screen->chatTextV->inputWidget(); }
    void ask(const QString& question)
    {
        QTest::keyClicks(input(), question);
        QTest::keyClick(input(), Qt::Key_Return);
    }
    [[nodiscard]] bool idle() const
    {
        return !screen->isAnswering() && screen->rightButton->isUserInteractionEnabled() && screen->stopButton->isViewHidden();
    }
    QStringList rows() const
    {
        QVChatModels out;
        for (const auto& f : screen->sendFrameModels)
            out.push_back(f->chatModel());
        return chatrecords::describe(out);
    }
    QStringList welcome() const { return {"q:" + L("chatTranslateTextZh"), "a:" + L("chatTranslateTextEn")}; }
};

} // namespace translatortest
