/*
 * Reads a strings file, made of `key = value;` pairs with quoted or bare words, comments and
 * backslash escapes, into a table, and caches each table by absolute path. The bytes are decoded,
 * then Parser walks the text once with a single position and stops at the first spot it cannot
 * read, keeping the entries read before it. load hands every caller the same unchangeable table
 * for a path until clearCache empties the cache.
 */
#include "kit/core/StringsFile.h"

#include "kit/core/Log.h"

#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QStringDecoder>
#include <optional>

namespace kit {

namespace {
QString decode(const QByteArray& bytes)
{
    // Falls back to UTF-8 when QStringConverter finds no encoding in the data itself.
    std::optional<QStringConverter::Encoding> encoding = QStringConverter::encodingForData(bytes);
    QStringDecoder decoder(encoding.value_or(QStringConverter::Utf8), QStringConverter::Flag::Default);
    return decoder.decode(bytes);
}

// Characters of an unquoted token: `a.b-c` is one token, while `a b` ends at the space.
bool isWordCharacter(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$') || c == QLatin1Char('/')
           || c == QLatin1Char(':') || c == QLatin1Char('.') || c == QLatin1Char('-');
}

int hexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    // OR-ing 0x20 folds ASCII capitals to lower case: 'F' (0x46) becomes 'f' (0x66), giving 15.
    if ((u | 0x20) >= u'a' && (u | 0x20) <= u'f')
        return (u | 0x20) - u'a' + 10;
    return -1;
}

class Parser final {
public:
    explicit Parser(const QString& text) : s(text) {}

    // Returns the full table only on reaching the end between entries; any other stop logs the
    // position and returns the entries read so far.
    StringsFile::Table run()
    {
        StringsFile::Table table;
        for (;;) {
            if (!skipSpaceAndComments())
                break;
            if (pos >= s.size())
                return table;
            std::optional<QString> key = token();
            if (!key || !skipSpaceAndComments() || pos >= s.size())
                break;
            // A key with no value, `"x";`, maps x to itself.
            if (s.at(pos) == QLatin1Char(';')) {
                ++pos;
                // insert replaces, so a key given twice keeps its last value.
                table.insert(*key, *key);
                continue;
            }
            if (s.at(pos) != QLatin1Char('='))
                break;
            ++pos;
            if (!skipSpaceAndComments())
                break;
            std::optional<QString> value = token();
            if (!value || !skipSpaceAndComments() || pos >= s.size() || s.at(pos) != QLatin1Char(';'))
                break;
            ++pos;
            table.insert(*key, *value);
        }
        qCDebug(lcKit) << "strings file damaged at character" << pos << "; keeping" << table.size() << "entries";
        return table;
    }

private:
    // False on an unterminated block comment.
    bool skipSpaceAndComments()
    {
        while (pos < s.size()) {
            const QChar c = s.at(pos);
            if (c.isSpace()) {
                ++pos;
            } else if (c == QLatin1Char('/') && pos + 1 < s.size() && s.at(pos + 1) == QLatin1Char('/')) {
                while (pos < s.size() && s.at(pos) != QLatin1Char('\n'))
                    ++pos;
            } else if (c == QLatin1Char('/') && pos + 1 < s.size() && s.at(pos + 1) == QLatin1Char('*')) {
                const qsizetype end = s.indexOf(QLatin1String("*/"), pos + 2);
                if (end < 0)
                    return false;
                pos = end + 2;
            } else {
                break;
            }
        }
        return true;
    }

    std::optional<QString> token()
    {
        if (pos >= s.size())
            return std::nullopt;
        if (s.at(pos) == QLatin1Char('"'))
            return quoted();
        const qsizetype start = pos;
        while (pos < s.size() && isWordCharacter(s.at(pos)))
            ++pos;
        if (pos == start)
            return std::nullopt;
        return s.mid(start, pos - start);
    }

    std::optional<QString> quoted()
    {
        // token() has checked that this is the quote.
        ++pos; // opening quote
        QString out;
        while (pos < s.size()) {
            const QChar c = s.at(pos++);
            if (c == QLatin1Char('"'))
                return out;
            if (c != QLatin1Char('\\')) {
                out.append(c);
                continue;
            }
            if (pos >= s.size())
                return std::nullopt;
            const QChar e = s.at(pos++);
            switch (e.unicode()) {
            case u'n': out.append(QLatin1Char('\n')); break;
            case u't': out.append(QLatin1Char('\t')); break;
            case u'r': out.append(QLatin1Char('\r')); break;
            case u'a': out.append(QChar(0x07)); break;
            case u'b': out.append(QChar(0x08)); break;
            case u'f': out.append(QChar(0x0C)); break;
            case u'v': out.append(QChar(0x0B)); break;
            case u'U':
            case u'u': {
                char16_t unit = 0;
                int digits = 0;
                for (; digits < 4 && pos < s.size() && hexValue(s.at(pos)) >= 0; ++digits)
                    unit = char16_t(unit * 16 + hexValue(s.at(pos++)));
                if (digits == 0)
                    return std::nullopt;
                out.append(QChar(unit));
                break;
            }
            default:
                // Octal takes one to three digits: `\101` gives 65, 'A'. The largest, `\777`,
                // gives 511.
                if (e >= QLatin1Char('0') && e <= QLatin1Char('7')) {
                    int value = e.unicode() - u'0';
                    for (int i = 0; i < 2 && pos < s.size() && s.at(pos) >= QLatin1Char('0')
                                    && s.at(pos) <= QLatin1Char('7');
                         ++i)
                        value = value * 8 + (s.at(pos++).unicode() - u'0');
                    out.append(QChar(char16_t(value)));
                } else {
                    out.append(e); // \" \\ \' and any other character stand for themselves
                }
            }
        }
        // The text ended inside the quotes.
        return std::nullopt;
    }

    const QString& s;
    qsizetype pos = 0;
};

QMutex cacheLock;
// A function-local static holds the tables; every access goes through cacheLock.
QHash<QString, std::shared_ptr<const StringsFile::Table>>& cache()
{
    static QHash<QString, std::shared_ptr<const StringsFile::Table>> tables;
    return tables;
}
} // namespace

StringsFile::Table StringsFile::parse(const QByteArray& bytes)
{
    const QString text = decode(bytes);
    return Parser(text).run();
}

std::shared_ptr<const StringsFile::Table> StringsFile::load(const QString& path)
{
    // The absolute path is the key, so relative and absolute spellings of one file share an entry.
    const QString key = QFileInfo(path).absoluteFilePath();
    {
        QMutexLocker guard(&cacheLock);
        // The lock is let go while the file is read and parsed. Two threads loading the same new
        // path may both parse it; the later insert replaces the earlier, and each caller returns
        // its own table.
        if (auto it = cache().constFind(key); it != cache().cend())
            return *it;
    }
    QFile file(path);
    // A file that cannot be opened gives an empty table, and that is cached too: the file is not
    // read again until clearCache.
    auto table = std::make_shared<const Table>(file.open(QIODevice::ReadOnly) ? parse(file.readAll()) : Table());
    QMutexLocker guard(&cacheLock);
    return *cache().insert(key, table);
}

void StringsFile::clearCache()
{
    QMutexLocker guard(&cacheLock);
    cache().clear();
}

} // namespace kit
