/*
 * Reads each service address and credential by name, first from the environment and then from
 * NAME=value lines of config.ini under the home directory, and builds the request URLs from them.
 * Host values lose their trailing slashes so that each path can be appended with its own leading
 * slash, and query values are percent-encoded. Nothing is cached: every call reads the environment
 * again and, if the name is unset there, the file.
 */
#include "QVUrl.h"

#include "kit/core/AtomicFile.h"
#include "kit/core/Paths.h"

#include <QLoggingCategory>
#include <QStringList>
#include <QUrl>

namespace {

Q_LOGGING_CATEGORY(lcSettings, "talqo.settings")

// A settings file holds a few lines; one far larger, or a pipe or device, is not read.
constexpr qint64 kMaxConfigBytes = qint64(1) << 20;

QString host(const char* name)
{
    QString value = QVUrl::setting(name);
    while (value.endsWith(QLatin1Char('/')))
        value.chop(1);
    return value;
}

// Values go into a query percent-encoded, so no setting or reply can add or change a key.
QString queryValue(const QString& value) { return QString::fromLatin1(QUrl::toPercentEncoding(value)); }

} // namespace

QString QVUrl::setting(const char* name)
{
    // A non-empty environment variable wins over the file. An empty one counts as unset and falls
    // through to config.ini.
    const QString env = qEnvironmentVariable(name);
    if (!env.isEmpty())
        return env;
    // NAME=value lines, split at the first "=" and taken literally (no quoting, escapes or lists),
    // so a value reads the same here as in the environment.
    const kit::AtomicFile::Contents config =
        kit::AtomicFile::read(kit::Paths::homeDirectory() + QStringLiteral("/config.ini"), kMaxConfigBytes);
    // Any read status other than Read gives the empty text, the same result as a name that is set
    // nowhere.
    if (config.status != kit::AtomicFile::Contents::Status::Read)
        return QString();
    const QString wanted = QLatin1String(name);
    const QStringList lines = QString::fromUtf8(config.bytes).split(QLatin1Char('\n'));
    // The first matching line wins, and later lines with the same name are ignored.
    for (QString line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // The check equals > 0 skips lines with no "=" (index -1) and lines that start with it
        // (index 0). Only the name is trimmed: " KEY = v" matches KEY and yields " v", with its
        // leading space kept.
        if (equals > 0 && QStringView(line).left(equals).trimmed() == wanted)
            return line.mid(equals + 1);
    }
    return QString();
}

void QVUrl::reportMissingHosts()
{
    // Only these four hosts are checked. TALQO_STORE_URL and the credential settings are never
    // reported when missing.
    for (const char* name : {"TALQO_AI_URL", "TALQO_USER_URL", "TALQO_LEGACY_URL", "TALQO_STREAM_URL"})
        if (host(name).isEmpty())
            qCWarning(lcSettings, "%s is not set (environment or config.ini): its requests will fail", name);
}

QString QVUrl::aiBaseUrl() { return host("TALQO_AI_URL"); }
QString QVUrl::aiClientId() { return setting("TALQO_AI_CLIENT_ID"); }
QString QVUrl::aiClientSecret() { return setting("TALQO_AI_CLIENT_SECRET"); }
QString QVUrl::userBaseUrl() { return host("TALQO_USER_URL"); }
QString QVUrl::legacyBaseUrl() { return host("TALQO_LEGACY_URL"); }
QString QVUrl::streamBaseUrl() { return host("TALQO_STREAM_URL"); }
QString QVUrl::analyticsAppKey() { return setting("TALQO_ANALYTICS_KEY"); }
QString QVUrl::storeBaseUrl() { return host("TALQO_STORE_URL"); }

QString QVUrl::tokenUrl()
{
    return aiBaseUrl() + QStringLiteral("/oauth/2.0/token?grant_type=client_credentials&client_id=")
        + queryValue(aiClientId()) + QStringLiteral("&client_secret=") + queryValue(aiClientSecret());
}

QString QVUrl::chatUrl(const QString& accessToken)
{
    return aiBaseUrl() + QStringLiteral("/rpc/2.0/ai_custom/v1/wenxinworkshop/chat/eb-instant?access_token=")
        + queryValue(accessToken);
}

QString QVUrl::insertUserUrl() { return userBaseUrl() + QStringLiteral("/api/insertUser"); }
QString QVUrl::editUserInfoUrl() { return userBaseUrl() + QStringLiteral("/api/editUserInfo"); }
QString QVUrl::getApplyInfoUrl() { return userBaseUrl() + QStringLiteral("/api/getApplyInfo"); }
QString QVUrl::originalInfoUrl() { return legacyBaseUrl() + QStringLiteral("/index.php?s=/api/xuser/getOriginalInfo"); }
QString QVUrl::loginUrl() { return streamBaseUrl() + QStringLiteral("/user/login"); }
QString QVUrl::translatorStreamUrl() { return streamBaseUrl() + QStringLiteral("/chat/streaming_completion/translator"); }
QString QVUrl::privacyPolicyUrl() { return streamBaseUrl() + QStringLiteral("/html/about/privacy_policy.html"); }
QString QVUrl::userProtocolUrl() { return streamBaseUrl() + QStringLiteral("/html/about/user_protocol.html"); }
// The identifier is appended as it stands after "/app/id", and appStoreReviewUrl adds its query to
// this result.
QString QVUrl::appStoreUrl() { return storeBaseUrl() + QStringLiteral("/app/id") + appId(); }
QString QVUrl::appStoreReviewUrl() { return appStoreUrl() + QStringLiteral("?action=write-review"); }
