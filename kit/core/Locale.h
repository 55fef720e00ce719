#pragma once
#include <QString>
#include <QStringList>

namespace kit {

// The user's language preferences, as the phone reports them.
class Locale final {
public:
    // TALQO_LANGUAGES (a comma list, taken as it stands) when set; otherwise LANGUAGE's entries
    // followed by the message locale (LC_ALL, else LC_MESSAGES, else LANG), each mapped to a
    // platform-style tag: zh_CN → "zh-Hans-CN", zh_TW → "zh-Hant-TW", en_US → "en-US".
    // "C" and "POSIX" are left out; the list may be empty.
    [[nodiscard]] static QStringList preferredLanguages();
    // One POSIX locale name ("zh_CN.UTF-8", "en_US@euro", "de") as a platform tag; empty for C/POSIX.
    [[nodiscard]] static QString tagForPosixLocale(const QString& name);
};

} // namespace kit
