/*
 * Tests plugin loading through kit::loadPlugin and kit::loadPluginObject, and how networking,
 * reachability, audio, speech and the keychain behave when the module folder holds nothing usable.
 * ModuleFolder points TALQO_PLUGINS at one folder for its lifetime. On destruction it unsets the
 * variable and installs null backends, so nothing chosen under that folder carries into the next
 * test. The real modules come from the build folder named by TALQO_PLUGIN_DIR.
 */
#include "kit/core/Plugin.h"
#include "kit/media/AudioBackend.h"
#include "kit/media/SpeechAudioBufferRecognitionRequest.h"
#include "kit/media/SpeechModel.h"
#include "kit/media/SpeechRecognizer.h"
#include "kit/net/HttpClient.h"
#include "kit/net/SystemReachability.h"
#include "kit/security/Keychain.h"
#include "support/TempHome.h"
#include "support/WaitBounds.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using kit::AudioBackend;
using kit::SpeechBackend;

namespace {
// The build's own module folder, fixed at compile time; the "no factory of that name" row copies a
// real library out of it.
const QString kModules = QStringLiteral(TALQO_PLUGIN_DIR);

// Points the loader at one folder for the life of the object.
class ModuleFolder final {
public:
    // qputenv copies the bytes, so the path string need not outlive this call; only loads made
    // after this point see the folder.
    explicit ModuleFolder(const QString& path) { qputenv("TALQO_PLUGINS", path.toLocal8Bit()); }
    // The variable is unset first, then the installed backends are reset, so a backend picked from
    // the temporary folder does not outlive it.
    ~ModuleFolder()
    {
        qunsetenv("TALQO_PLUGINS");
        AudioBackend::install(nullptr);
        SpeechBackend::install(nullptr);
        kit::Keychain::setBackend(nullptr);
    }
    // Each object unsets the variable in its destructor, so a copy would clear it while the
    // original was still in use.
    ModuleFolder(const ModuleFolder&) = delete;
    ModuleFolder& operator=(const ModuleFolder&) = delete;
};
} // namespace

class PluginTest final : public QObject {
    Q_OBJECT
private slots:
    // The real backends' modules load from the build and make working objects.
    void modulesMakeBackends()
    {
        // No ModuleFolder is in scope here, so both modules load from the default location.
        const auto audio = kit::loadPlugin<AudioBackend>(QStringLiteral("qtaudio"));
        QVERIFY(audio);
        QCOMPARE(audio->recordPermission(), kit::RecordPermission::Granted);
        const auto speech = kit::loadPlugin<SpeechBackend>(QStringLiteral("pocketsphinx"));
        QVERIFY(speech);
        QVERIFY(!speech->supportsLocale(QStringLiteral("zh-CN")));
        // English support is expected exactly when an English model directory was found, so the
        // check holds on machines with or without the model.
        QCOMPARE(speech->supportsLocale(QStringLiteral("en-US")), !kit::SpeechModel::englishDirectory().isEmpty());
    }

    // Whatever is in the way of a module, the loader answers null.
    void unusableModuleIsNull_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("file");
        // An empty file column writes nothing, so the folder has no libkit_qtaudio.so to load.
        QTest::newRow("missing") << QStringLiteral("qtaudio") << QString();
        QTest::newRow("not a library") << QStringLiteral("broken") << QStringLiteral("text");
        // A real library saved under another name: the file loads, but the loader finds no factory
        // for the name "renamed".
        QTest::newRow("no factory of that name") << QStringLiteral("renamed") << QStringLiteral("module");
    }
    void unusableModuleIsNull()
    {
        QFETCH(QString, name);
        QFETCH(QString, file);
        QTemporaryDir dir;
        // Uses the same naming pattern as the build's libkit_qtaudio.so, so the loader looks at
        // this file for the given name.
        const QString path = dir.filePath(QStringLiteral("libkit_%1.so").arg(name));
        if (file == QLatin1String("text")) {
            QFile text(path);
            QVERIFY(text.open(QIODevice::WriteOnly));
            text.write("not a shared object\n");
        } else if (file == QLatin1String("module")) {
            QVERIFY(QFile::copy(kModules + QStringLiteral("/libkit_qtaudio.so"), path));
        }
        // Declared after dir, so it is destroyed first and the variable is unset before the
        // temporary folder is removed.
        ModuleFolder folder(dir.path());
        QVERIFY(!kit::loadPluginObject(name));
    }

    // Without its module the network is not there: a request fails with a reply that says so,
    // and the status is taken as reachable (the screens then show the request's failure).
    void networkWithoutModule()
    {
        QTemporaryDir empty;
        ModuleFolder folder(empty.path());
        std::optional<kit::HttpReply> reply;
        kit::HttpClient::shared().send({QUrl(QStringLiteral("http://127.0.0.1:9/")), "GET", {}, std::nullopt},
                                       [&](const kit::HttpReply& r) { reply = r; });
        QTRY_VERIFY_WITH_TIMEOUT(reply.has_value(), waits::kReplyMs);
        // The failure arrives as a reply with neither a response nor data, not as a crash.
        QVERIFY(!reply->response && !reply->data);
        QCOMPARE(reply->errorString, QStringLiteral("no network module"));

        kit::SystemReachability monitor;
        // Starts at NotDetermined so the QTRY below only passes once the monitor has actually
        // reported.
        std::atomic<int> reported{kit::Reachability::NotDetermined};
        monitor.setReachabilityStatusChangeBlock([&](kit::Reachability::Status status) { reported = status; });
        monitor.startMonitoring();
        // With no module, the status still comes out as ReachableViaWiFi.
        QTRY_COMPARE(reported.load(), int(kit::Reachability::ReachableViaWiFi));
    }

    // Without their modules the backends in use have no microphone, no recogniser and no
    // keyring, and say so; nothing crashes.
    void backendsWithoutModules()
    {
        // A temporary home keeps the keychain file checked at the end out of the real home.
        TempHome home;
        QTemporaryDir empty;
        ModuleFolder folder(empty.path());
        // Clears any installed backends, so the current() call below chooses again under the empty
        // folder.
        AudioBackend::install(nullptr);
        SpeechBackend::install(nullptr);

        const auto audio = AudioBackend::current();
        QVERIFY(!audio->inputFormat().isValid());
        QString error;
        // A 16000 Hz mono capture must fail and fill in the error text.
        QVERIFY(!audio->startCapture({16000, 1}, [](const kit::AudioPCMBuffer&) {}, &error));
        QVERIFY(!error.isEmpty());
        // Playing a sound with no backend must simply return.
        audio->playSystemSound(1520);

        kit::SpeechRecognizer recognizer(QStringLiteral("en-US"));
        QVERIFY(!recognizer.isAvailable());
        QList<kit::SpeechError::Code> errors;
        auto task = recognizer.recognitionTask(std::make_shared<kit::SpeechAudioBufferRecognitionRequest>(),
                                               [&](const auto&, const std::optional<kit::SpeechError>& e) {
                                                   if (e)
                                                       errors << e->code;
                                               });
        // The Unavailable error is delivered through the callback, possibly later, so the
        // comparison is retried.
        QTRY_COMPARE(errors, QList<kit::SpeechError::Code>{kit::SpeechError::Code::Unavailable});

        // A session bus with no module to reach it: the owner-only file keeps the entries.
        const QByteArray bus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        // Points the bus at a socket path that does not exist. The old value is restored right
        // after the store and before any check, so a failing check does not leave it changed.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent");
        // Reset here so the keychain backend is chosen again while the bus address points nowhere.
        kit::Keychain::setBackend(nullptr);
        const bool stored = kit::Keychain::setPassword(QStringLiteral("1"), QStringLiteral("svc"), QStringLiteral("acct"));
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus);
        QVERIFY(stored);
        QCOMPARE(kit::Keychain::passwordForService(QStringLiteral("svc"), QStringLiteral("acct")), QStringLiteral("1"));
        QVERIFY(QFile::exists(home.path() + QStringLiteral("/Library/Keychains/keychain.json")));
    }
};

QTEST_GUILESS_MAIN(PluginTest)
#include "tst_plugin.moc"
