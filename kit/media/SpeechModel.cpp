/*
 * Finds the English model folder by trying a configured folder and then two fixed install places,
 * taking the first that holds all three model files.
 */
#include "kit/media/SpeechModel.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace kit {

namespace {
// A partial install, missing any of mdef, the language model or the dictionary, is skipped.
bool isModelFolder(const QString& dir)
{
    const QDir d(dir);
    return QFileInfo::exists(d.filePath(QStringLiteral("en-us/mdef")))
        && QFileInfo::exists(d.filePath(QStringLiteral("en-us.lm.bin")))
        && QFileInfo::exists(d.filePath(QStringLiteral("cmudict-en-us.dict")));
}
} // namespace

QString SpeechModel::englishDirectory()
{
    QStringList candidates;
    const QString configured = qEnvironmentVariable("TALQO_SPEECH_MODEL");
    // An unset or empty variable adds no candidate.
    if (!configured.isEmpty())
        candidates << configured;
    candidates << QStringLiteral("/usr/share/pocketsphinx/model/en-us")
               << QStringLiteral("/usr/local/share/pocketsphinx/model/en-us");
    for (const QString& dir : candidates) {
        if (isModelFolder(dir))
            return dir;
    }
    return {};
}

} // namespace kit
