/*
 * Reruns one test row in a child of this executable under unshare(1), in fresh network and mount
 * namespaces, with a private resolv.conf bind-mounted over the system one. The parent then reports
 * whether the child ran and passed. The child recognizes itself by an environment variable. There,
 * SilentNameServer brings loopback up and binds UDP port 53 without reading, so resolver queries
 * stay queued and unanswered.
 */
#include "PrivateNetwork.h"
#include "support/WaitBounds.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace PrivateNetwork {

namespace {

constexpr char kInsideVariable[] = "TALQO_PRIVATE_NETWORK";
// Said by the child when the namespaces could not be made or entered.
constexpr int kNotAllowed = 77;
constexpr int kChildMs = waits::bound(120'000);

} // namespace

bool inside() { return qEnvironmentVariableIsSet(kInsideVariable); }

Outcome runCurrentRowInside()
{
    Outcome outcome;
    // The folder, and with it the file the child bind-mounts, lives until this function returns,
    // which is after the child has finished.
    QTemporaryDir folder;
    QFile resolver(folder.filePath(QStringLiteral("resolv.conf")));
    // Two tries of five seconds each, as a machine whose name server went quiet would have.
    if (!folder.isValid() || !resolver.open(QIODevice::WriteOnly)
        || resolver.write("nameserver 127.0.0.1\noptions timeout:5 attempts:2\n") < 0 || !resolver.flush()) {
        outcome.skipReason = QStringLiteral("no temporary folder for the private resolv.conf");
        return outcome;
    }
    resolver.close();
    // The row is named "function:tag", the form QTest accepts on its command line to run a single
    // row.
    QString row = QString::fromLatin1(QTest::currentTestFunction());
    if (const char* tag = QTest::currentDataTag(); tag && *tag)
        row += QLatin1Char(':') + QString::fromUtf8(tag);
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kInsideVariable), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // In the shell, $1 is the private resolv.conf, $2 this executable and $3 the row; a failed
    // mount exits with kNotAllowed so that the parent skips the row instead of failing it.
    const QString script = QStringLiteral("mount --bind \"$1\" /etc/resolv.conf || exit %1; exec \"$2\" \"$3\"").arg(kNotAllowed);
    child.start(QStringLiteral("unshare"),
                {QStringLiteral("--net"), QStringLiteral("--mount"), QStringLiteral("--"), QStringLiteral("/bin/sh"),
                 QStringLiteral("-c"), script, QStringLiteral("sh"), resolver.fileName(),
                 QCoreApplication::applicationFilePath(), row});
    if (!child.waitForStarted(waits::kProcessMs)) {
        outcome.skipReason = QStringLiteral("unshare(1) could not be started: ") + child.errorString();
        return outcome;
    }
    // A child still running past its bound is killed; its crash exit status then counts as a
    // failure.
    if (!child.waitForFinished(kChildMs)) {
        child.kill();
        child.waitForFinished();
    }
    outcome.output = child.readAll();
    if (child.exitStatus() == QProcess::NormalExit
        && (child.exitCode() == kNotAllowed || outcome.output.contains("unshare failed"))) {
        outcome.skipReason = QStringLiteral("private network namespaces are not allowed here: ")
            + QString::fromLocal8Bit(outcome.output.trimmed().left(200));
        return outcome;
    }
    outcome.ran = true;
    outcome.passed = child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
    return outcome;
}

SilentNameServer::~SilentNameServer()
{
    if (fd >= 0)
        ::close(fd);
}

bool SilentNameServer::start()
{
    // A new network namespace's loopback starts down.
    const int control = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    // Reads lo's flags and sets IFF_UP on them; the comma expression ORs in the flag only after
    // the read has succeeded.
    const bool up = control >= 0 && ::ioctl(control, SIOCGIFFLAGS, &request) == 0
        && (request.ifr_flags |= IFF_UP, ::ioctl(control, SIOCSIFFLAGS, &request) == 0);
    if (control >= 0)
        ::close(control);
    if (!up)
        return false;
    fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(53);
    return fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
}

bool SilentNameServer::asked() const
{
    pollfd entry{fd, POLLIN, 0};
    // A zero timeout only looks: a datagram waiting unread means the resolver has sent a query.
    return fd >= 0 && ::poll(&entry, 1, 0) > 0;
}

} // namespace PrivateNetwork
