#pragma once
#include <QString>

// The service addresses and credentials. Each is a setting: an environment variable, else the
// same name in config.ini in the data root; none is compiled in and none is logged. An unset
// host gives addresses that are not valid URLs, so requests to it fail through their completion.
class QVUrl final {
public:
    // Settings (trailing "/" of the hosts removed).
    [[nodiscard]] static QString setting(const char* name);
    [[nodiscard]] static QString aiBaseUrl();        // TALQO_AI_URL
    [[nodiscard]] static QString aiClientId();       // TALQO_AI_CLIENT_ID
    [[nodiscard]] static QString aiClientSecret();   // TALQO_AI_CLIENT_SECRET
    [[nodiscard]] static QString userBaseUrl();      // TALQO_USER_URL
    [[nodiscard]] static QString legacyBaseUrl();    // TALQO_LEGACY_URL
    [[nodiscard]] static QString streamBaseUrl();    // TALQO_STREAM_URL
    [[nodiscard]] static QString analyticsAppKey();  // TALQO_ANALYTICS_KEY
    [[nodiscard]] static QString storeBaseUrl();     // TALQO_STORE_URL
    // One line for each host setting that is not set; the launch calls it once.
    static void reportMissingHosts();

    // The store application identifier, sent as "app_id".
    [[nodiscard]] static QString appId() { return QStringLiteral("1875320964"); }

    // Outside AI service.
    [[nodiscard]] static QString tokenUrl();
    [[nodiscard]] static QString chatUrl(const QString& accessToken);
    // User-record back end and its older-account host.
    [[nodiscard]] static QString insertUserUrl();
    [[nodiscard]] static QString editUserInfoUrl();
    [[nodiscard]] static QString getApplyInfoUrl();
    [[nodiscard]] static QString originalInfoUrl();
    // The store's web pages of the application: its page and its review page.
    [[nodiscard]] static QString appStoreUrl();
    [[nodiscard]] static QString appStoreReviewUrl();
    // Streaming back end.
    [[nodiscard]] static QString loginUrl();
    [[nodiscard]] static QString translatorStreamUrl();
    [[nodiscard]] static QString privacyPolicyUrl();
    [[nodiscard]] static QString userProtocolUrl();
};
