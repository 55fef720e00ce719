// The application package: string tables and pictures that the screens load by name.
#include "kit/core/Bundle.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImageReader>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <QtTest>

#include <map>
#include <optional>

namespace {

// The first language is the reference the other tables are compared against in tablesShareKeys.
const QStringList kLanguages = {QStringLiteral("zh-Hans"), QStringLiteral("zh-Hant"), QStringLiteral("en")};

// Pictures the screens load by a fixed name (names that vary by language come from the tables).
const QStringList kPictures = {
    // tab bar, navigation, base screens, example picker
    "yingyonghui", "zhuye", "gongjuxianghui", "gongjuxiangnew", "mavrohui", "chatnew", "wodehui", "wodenew",
    "fanhui", "vipdi", "categoryzy", "guanbi",
    // onboarding guide, by language and screen height
    "guide1X", "guide2X", "guide3X", "guide1plus", "guide2plus", "guide3plus",
    "guide1XHant", "guide2XHant", "guide3XHant", "guide1plusHant", "guide2plusHant", "guide3plusHant",
    "guide1XEn", "guide2XEn", "guide3XEn", "guide1plusEn", "guide2plusEn", "guide3plusEn",
    // chat screen, rows and voice input
    "jiqir", "you", "zuo", "yuyin", "jianpan", "fuzjhi", "languagefuzhi", "loadinganswer.gif",
    "chatx", "chatquxiao", "chatfasong", "chatzk", "animate1", "animate2", "animate3", "animate4", "animate5",
    // writing forms
    "xiala",
};

// Keys whose text is a picture name rather than words.
bool namesPicture(const QString& key)
{
    // Picture keys end in Image, plus one named exception; tableReads requires their values to
    // name a picture in the package.
    return key.endsWith(QLatin1String("Image")) || key == QLatin1String("historyCleanAll");
}

// On error, entries holds whatever was read before the failure; std::map keeps keys sorted, so
// keysOf returns them in order.
struct Table {
    std::map<QString, QString> entries;
    QString error; // empty when the file read cleanly
};

// A strings file: `"key" = "value";` entries, /* */ and // comments, backslash escapes.
Table readStrings(const QString& path)
{
    Table table;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        table.error = QStringLiteral("cannot open ") + path;
        return table;
    }
    const QByteArray bytes = file.readAll();
    // A decoder is used so that invalid bytes are detected and reported, not silently replaced.
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(bytes);
    if (decoder.hasError()) {
        table.error = QStringLiteral("not UTF-8");
        return table;
    }

    // i is the cursor shared by all the lambdas below; each one moves it past what it consumed.
    qsizetype i = 0;
    const auto fail = [&](const QString& what) {
        table.error = QStringLiteral("line %1: %2").arg(text.left(i).count(QLatin1Char('\n')) + 1).arg(what);
        return table;
    };
    const auto skipSpace = [&]() -> bool {
        for (;;) {
            while (i < text.size() && text.at(i).isSpace())
                ++i;
            if (text.mid(i, 2) == QLatin1String("/*")) {
                const qsizetype end = text.indexOf(QLatin1String("*/"), i + 2);
                if (end < 0)
                    return false;
                i = end + 2;
            } else if (text.mid(i, 2) == QLatin1String("//")) {
                const qsizetype end = text.indexOf(QLatin1Char('\n'), i);
                // A // comment on the last line without a newline runs to the end of the text.
                i = end < 0 ? text.size() : end + 1;
            } else {
                return true;
            }
        }
    };
    // Reads one double-quoted string at i and leaves i past the closing quote; returns nullopt
    // when i is not at a quote, on a raw newline, at the end of text, or on any escape other than
    // \n \t \r \" and \\.
    const auto quoted = [&]() -> std::optional<QString> {
        if (i >= text.size() || text.at(i) != QLatin1Char('"'))
            return std::nullopt;
        QString out;
        for (++i; i < text.size(); ++i) {
            const QChar c = text.at(i);
            if (c == QLatin1Char('"')) {
                ++i;
                return out;
            }
            if (c == QLatin1Char('\n'))
                return std::nullopt;
            if (c == QLatin1Char('\\')) {
                if (++i >= text.size())
                    return std::nullopt;
                switch (text.at(i).unicode()) {
                case 'n': out += QLatin1Char('\n'); break;
                case 't': out += QLatin1Char('\t'); break;
                case 'r': out += QLatin1Char('\r'); break;
                case '"': out += QLatin1Char('"'); break;
                case '\\': out += QLatin1Char('\\'); break;
                default: return std::nullopt;
                }
            } else {
                out += c;
            }
        }
        // The text ended before the closing quote.
        return std::nullopt;
    };
    // Skips space and comments, then requires c; it also fails when a comment is unclosed.
    const auto expect = [&](char c) {
        if (!skipSpace() || i >= text.size() || text.at(i) != QLatin1Char(c))
            return false;
        ++i;
        return true;
    };

    for (;;) {
        if (!skipSpace())
            return fail(QStringLiteral("unclosed comment"));
        // Reaching the end between whole entries is the only successful exit, so an empty or
        // comment-only file gives an empty table and no error.
        if (i >= text.size())
            return table;
        const auto key = quoted();
        if (!key)
            return fail(QStringLiteral("expected a quoted key"));
        if (!expect('='))
            return fail(QStringLiteral("expected = after \"%1\"").arg(*key));
        // If a comment is unclosed here, i stays on it and quoted fails next, reported as a
        // missing value.
        skipSpace();
        const auto value = quoted();
        if (!value)
            return fail(QStringLiteral("expected a quoted value for \"%1\"").arg(*key));
        if (!expect(';'))
            return fail(QStringLiteral("expected ; after \"%1\"").arg(*key));
        // emplace keeps the first value and returns false for a repeated key, which fails the
        // whole file.
        if (!table.entries.emplace(*key, *value).second)
            return fail(QStringLiteral("\"%1\" given twice").arg(*key));
    }
}

// Each language's table is the Localizable.strings file in the folder the bundle gives for that
// language with the lproj type.
Table tableFor(const QString& language)
{
    const QString folder = kit::Bundle::mainBundle().pathForResource(language, QStringLiteral("lproj"));
    return readStrings(folder + QStringLiteral("/Localizable.strings"));
}

QStringList keysOf(const Table& table)
{
    QStringList keys;
    for (const auto& [key, value] : table.entries)
        keys << key;
    return keys;
}

} // namespace

class ResourcesTest final : public QObject {
    Q_OBJECT
private slots:
    // Every other test reads through the main bundle, so an invalid bundle is reported here first.
    void initTestCase() { QVERIFY2(kit::Bundle::mainBundle().isValid(), "no resources folder"); }

    void tableReads_data()
    {
        QTest::addColumn<QString>("language");
        for (const QString& language : kLanguages)
            QTest::newRow(qPrintable(language)) << language;
    }
    // Each table parses, has no empty text, and every picture key names a picture of the package.
    void tableReads()
    {
        QFETCH(QString, language);
        const Table table = tableFor(language);
        // A parse error fails the row with the line and reason that readStrings gave.
        QVERIFY2(table.error.isEmpty(), qPrintable(table.error));
        QVERIFY(!table.entries.empty());
        for (const auto& [key, value] : table.entries) {
            // Text that is only whitespace counts as empty.
            QVERIFY2(!value.trimmed().isEmpty(), qPrintable(key + QStringLiteral(" is empty")));
            if (namesPicture(key))
                QVERIFY2(!kit::Bundle::mainBundle().imagePath(value).isEmpty(),
                         qPrintable(QStringLiteral("%1 names a missing picture %2").arg(key, value)));
        }
    }

    void tablesShareKeys()
    {
        // Keys are compared both ways against the first language; each key found in only one table
        // is listed as that table's language, a colon and the key.
        const QStringList reference = keysOf(tableFor(kLanguages.first()));
        for (const QString& language : kLanguages.mid(1)) {
            const QStringList keys = keysOf(tableFor(language));
            QStringList onlyOne;
            for (const QString& key : reference)
                if (!keys.contains(key))
                    onlyOne << kLanguages.first() + QLatin1Char(':') + key;
            for (const QString& key : keys)
                if (!reference.contains(key))
                    onlyOne << language + QLatin1Char(':') + key;
            QVERIFY2(onlyOne.isEmpty(), qPrintable(QStringLiteral("keys in one table only: ") + onlyOne.join(u' ')));
        }
    }

    // Every key the code looks up with a literal is in every table (a missing one would show as the key).
    void sourceKeysExist()
    {
        // Matches localizedString( followed by a plain literal, a QStringLiteral( literal or a u
        // literal and captures the key, e.g. localizedString(u"chatNetLost") gives chatNetLost;
        // keys holding quotes or backslashes and computed keys are not matched.
        static const QRegularExpression call(
            QStringLiteral("localizedString\\(\\s*(?:QStringLiteral\\(\\s*|u)?\"([^\"\\\\]+)\""));
        QStringList missing;
        int found = 0;
        // Every .cpp and .h under the src folder of TALQO_SOURCE_DIR is scanned, subfolders
        // included.
        QDirIterator files(QStringLiteral(TALQO_SOURCE_DIR "/src"), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                           QDir::Files, QDirIterator::Subdirectories);
        // Tables are parsed once up front, and tables[l] lines up with kLanguages[l].
        std::vector<Table> tables;
        for (const QString& language : kLanguages)
            tables.push_back(tableFor(language));
        while (files.hasNext()) {
            QFile file(files.next());
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QString source = QString::fromUtf8(file.readAll());
            for (auto it = call.globalMatch(source); it.hasNext();) {
                const QString key = it.next().captured(1);
                // found counts every match, repeats included, and is only printed.
                ++found;
                for (qsizetype l = 0; l < kLanguages.size(); ++l)
                    if (!tables[l].entries.count(key))
                        missing << kLanguages[l] + QLatin1Char(':') + key;
            }
        }
        QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("not in the tables: ") + missing.join(u' ')));
        qInfo("%d literal keys checked", found);
    }

    void picturesExist_data()
    {
        QTest::addColumn<QString>("name");
        for (const QString& name : kPictures)
            QTest::newRow(qPrintable(name)) << name;
    }
    // Each picture is where the screens look for it and reads as a picture with a size.
    void picturesExist()
    {
        QFETCH(QString, name);
        // An empty path is taken to mean the picture is missing.
        const QString path = kit::Bundle::mainBundle().imagePath(name);
        QVERIFY2(!path.isEmpty(), qPrintable(name + QStringLiteral(" is missing")));
        // An SVG is checked as XML: the root must be svg with a viewBox, and the rest is read to
        // the end so that any XML error shows up.
        if (path.endsWith(QLatin1String(".svg"))) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QXmlStreamReader xml(&file);
            QVERIFY(xml.readNextStartElement());
            QCOMPARE(xml.name(), QLatin1String("svg"));
            QVERIFY2(!xml.attributes().value(QLatin1String("viewBox")).isEmpty(), qPrintable(path));
            while (!xml.atEnd())
                xml.readNext();
            QVERIFY2(!xml.hasError(), qPrintable(path + QLatin1Char(' ') + xml.errorString()));
        } else {
            // Other formats must be readable with a nonempty size, and a gif must also be animated
            // with more than one frame.
            QImageReader reader(path);
            QVERIFY2(reader.canRead(), qPrintable(path));
            QVERIFY(!reader.size().isEmpty());
            if (path.endsWith(QLatin1String(".gif")))
                QVERIFY2(reader.supportsAnimation() && reader.imageCount() > 1, "the waiting row's picture is animated");
        }
    }

    // The waiting row's animation sits on the chat's own background: a corner that is not
    // transparent in any frame shows as a square patch under the rounded bubble.
    void waitingAnimationCornersAreTransparent()
    {
        QImageReader reader(kit::Bundle::mainBundle().imagePath(QStringLiteral("loadinganswer.gif")));
        int frames = 0;
        // Frames are read until read returns a null image, and each frame's four corner pixels
        // must have alpha 0.
        for (QImage frame = reader.read(); !frame.isNull(); frame = reader.read(), ++frames) {
            // r and b are the last column and row: a 60x40 frame gives corners (0,0), (59,0),
            // (0,39) and (59,39).
            const int r = frame.width() - 1, b = frame.height() - 1;
            for (const QPoint corner : {QPoint(0, 0), QPoint(r, 0), QPoint(0, b), QPoint(r, b)})
                QVERIFY2(qAlpha(frame.pixel(corner)) == 0,
                         qPrintable(QStringLiteral("frame %1, corner (%2, %3)").arg(frames).arg(corner.x()).arg(corner.y())));
        }
        // Matching imageCount shows the loop read every frame rather than stopping early at one
        // that failed to read.
        QCOMPARE(frames, reader.imageCount());
        QVERIFY(frames > 1);
    }

    // Words in pictures are outlines (tools/outline-text): drawing a picture opens no font.
    void picturesHoldNoWords()
    {
        const QDir images(kit::Bundle::mainBundle().resourcePath() + QStringLiteral("/images"));
        // Only the svg files directly in the images folder are scanned.
        const QStringList svgs = images.entryList({QStringLiteral("*.svg")}, QDir::Files);
        QVERIFY(!svgs.isEmpty());
        QStringList withWords;
        for (const QString& name : svgs) {
            QFile file(images.filePath(name));
            QVERIFY(file.open(QIODevice::ReadOnly));
            QXmlStreamReader xml(&file);
            while (!xml.atEnd())
                if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("text"))
                    withWords << name;
        }
        QVERIFY2(withWords.isEmpty(), qPrintable(withWords.join(u' ')));
    }
};

QTEST_GUILESS_MAIN(ResourcesTest)
#include "tst_resources.moc"
