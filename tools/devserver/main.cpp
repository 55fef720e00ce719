// talqo-devserver: the loopback stand-ins of the outside services, for local runs.
#include "tools/devserver/DevServer.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QStandardPaths>
#include <QTextStream>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

int main(int argc, char* argv[])
{
    // The parent's id is read first, so the check after arming the death signal can tell whether
    // the starter already exited.
    const pid_t parent = getppid();
    QCoreApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("talqo-devserver"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Loopback stand-ins of Talqo's outside services."));
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Port on 127.0.0.1 (0: any free port)."),
                                        QStringLiteral("port"), QStringLiteral("0"));
    const QCommandLineOption dataOption(QStringLiteral("data"), QStringLiteral("Folder for the user records."),
                                        QStringLiteral("folder"));
    const QCommandLineOption idOption(QStringLiteral("client-id"), QStringLiteral("AI client id to accept."),
                                      QStringLiteral("id"));
    const QCommandLineOption secretOption(QStringLiteral("client-secret"),
                                          QStringLiteral("AI client secret to accept."), QStringLiteral("secret"));
    const QCommandLineOption parentOption(QStringLiteral("exit-with-parent"),
                                          QStringLiteral("Exit when the process that started it exits."));
    parser.addOptions({portOption, dataOption, idOption, secretOption, parentOption});
    parser.process(app);

    if (parser.isSet(parentOption)) {
        // PR_SET_PDEATHSIG only covers parent deaths after this call; if the parent died earlier,
        // the process was reparented, getppid now differs, and it exits at once with status 0.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent)
            return 0;
    }

    devserver::DevServer::Settings settings;
    // Without --data, the records go under Qt's per-user writable application-data folder, which
    // depends on the application name set above.
    settings.dataDirectory = parser.isSet(dataOption)
        ? parser.value(dataOption)
        : QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (parser.isSet(idOption))
        settings.clientId = parser.value(idOption);
    if (parser.isSet(secretOption))
        settings.clientSecret = parser.value(secretOption);
    settings.recordRequests = false;

    bool portOk = false;
    // The default value "0" always parses, so portOk is false only for text like "abc".
    const int port = parser.value(portOption).toInt(&portOk);
    devserver::DevServer server(settings);
    QTextStream err(stderr);
    // A value that parses but is out of range, such as "70000" or "-1", is rejected here with the
    // text exactly as given.
    if (!portOk || port < 0 || port > 65535) {
        err << "talqo-devserver: cannot listen on 127.0.0.1:" << parser.value(portOption) << Qt::endl;
        return 1;
    }
    if (!server.start(port)) {
        err << "talqo-devserver: " << server.errorString() << Qt::endl;
        return 1;
    }
    // Only a successful start writes to stdout; every failure goes to stderr with exit status 1.
    QTextStream(stdout) << "talqo-devserver listening on " << server.baseUrl() << Qt::endl;
    // Blocks in the event loop until the application quits, returning its exit code.
    return app.exec();
}
