/*
 * Tests the conversation archive: lists of records saved as a keyed-archive binary plist in the
 * temporary home's Documents folder, then read back directly or through the chat and toolbox
 * tools. The cases cover field-by-field round trips and writes reserved in order, where the last
 * one prepared wins whatever order they run in. They also cover reads that wait for reserved
 * saves, damaged files moved aside as numbered .damaged copies, and non-regular files and other
 * users' links that are left alone. Others check the sweep of temporaries left by killed writes
 * and the layout a standard plist tool sees. Each case that touches files sets up its own TempHome
 * first.
 */
#include "kit/core/AtomicFile.h"
#include "kit/core/Dispatch.h"
#include "kit/core/KeyedArchive.h"
#include "model/QVChatArchive.h"
#include "model/QVSaveReadChatTool.h"
#include "model/QVSaveReadToolboxTool.h"
#include "support/FileBytes.h"
#include "support/HostileFiles.h"
#include "support/OtherUser.h"
#include "support/TempHome.h"
#include "support/WaitBounds.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QXmlStreamReader>
#include <QtTest>
#include <atomic>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A write of a conversation file of its own, beside its owner's, reserved now (the chat's by default).
std::function<void()> saveTask(const QVChatModels& models, const QString& name = QStringLiteral("chat"))
{
    // saveModelsTask takes the file's place when it is called, not when the returned function
    // runs. The ordering tests below depend on this: a task made later wins even if it runs first.
    return QVChatArchive::saveModelsTask(models, QVChatArchive::pathForName(name));
}
std::shared_ptr<QVChatModel> fullRecord()
{
    // Sets every field away from its default, with CJK, emoji, accents, CR/LF and a tab, so a
    // round trip that drops or mangles any one field fails the comparison.
    auto model = std::make_shared<QVChatModel>();
    model->type = 2;
    model->content = QStringLiteral("第一行\n第二行 — ünïcødé 😀");
    model->title = QStringLiteral("标题\r\n\ttab");
    model->stop = true;
    model->languageApple = QStringLiteral("zh-CN");
    model->language = QStringLiteral("中文（简体）");
    model->isLanguage = true;
    return model;
}

std::shared_ptr<QVChatModel> withContent(const QString& content)
{
    // A default record except for its content, which is enough to tell saved lists apart.
    auto model = std::make_shared<QVChatModel>();
    model->content = content;
    return model;
}

// A reader for the XML form a standard tool prints, UIDs as {"CF$UID": n}.
QVariant readXmlValue(QXmlStreamReader& xml)
{
    // Called with the reader on a start element. It consumes that element up to its end tag, and
    // recurses for dict and array.
    const QString name = xml.name().toString();
    if (name == QLatin1String("dict")) {
        QVariantMap map;
        QString key;
        // Inside a dict, each key element sets the key used for the value element that follows it.
        while (xml.readNextStartElement()) {
            if (xml.name() == QLatin1String("key"))
                key = xml.readElementText();
            else
                map.insert(key, readXmlValue(xml));
        }
        return map;
    }
    if (name == QLatin1String("array")) {
        QVariantList list;
        while (xml.readNextStartElement())
            list.append(readXmlValue(xml));
        return list;
    }
    // true and false are empty elements named for their value, so the name is the value and the
    // element is only skipped.
    if (name == QLatin1String("true") || name == QLatin1String("false")) {
        xml.skipCurrentElement();
        return name == QLatin1String("true");
    }
    // Only integers are converted. Strings and any other leaf come back as text, so a UID dict
    // reads as {"CF$UID": n} with n a qint64.
    const QString text = xml.readElementText();
    if (name == QLatin1String("integer"))
        return text.toLongLong();
    return text;
}
} // namespace

class ChatArchiveTest final : public QObject {
    Q_OBJECT
private slots:
    void newRecordHoldsDefaults()
    {
        // A record built with no arguments gives the defaults that
        // otherKindsAndMissingPropertiesKeepDefaults expects for missing or mistyped properties.
        const QVChatModel model;
        QCOMPARE(model.type, 0);
        QVERIFY(model.content.isEmpty() && model.title.isEmpty());
        QVERIFY(model.languageApple.isEmpty() && model.language.isEmpty());
        QVERIFY(!model.stop && !model.isLanguage);
    }

    void roundTripKeepsEveryField()
    {
        TempHome home;
        // Three records: one full, one all defaults and one with content only. Each is compared
        // with its read-back twin in order through operator==.
        const QVChatModels models{fullRecord(), std::make_shared<QVChatModel>(), withContent(QStringLiteral("last"))};
        QVSaveReadChatTool::saveModels(models);
        QVERIFY(QFile::exists(home.path() + QStringLiteral("/Documents/chat.plist")));
        const auto read = QVSaveReadChatTool::readModels();
        QVERIFY(read);
        QCOMPARE(read->size(), models.size());
        for (size_t i = 0; i < models.size(); ++i)
            QVERIFY(*(*read)[i] == *models[i]);
    }

    void emptyArrayIsNotMissingAndReadingCreatesNothing()
    {
        TempHome home;
        // Reading a name never saved returns no list rather than an empty one, for the chat and
        // toolbox tools alike. Neither read may create its file.
        QVERIFY(!QVSaveReadChatTool::readModels());
        QVERIFY(!QVSaveReadToolboxTool::readModels(QStringLiteral("never")));
        QVERIFY(!QFile::exists(home.path() + QStringLiteral("/Documents/chat.plist")));
        QVERIFY(!QFile::exists(home.path() + QStringLiteral("/Documents/never.plist")));

        // An empty list, once saved, reads back as an empty list, which is distinct from no list
        // at all.
        QVSaveReadChatTool::saveModels({});
        const auto read = QVSaveReadChatTool::readModels();
        QVERIFY(read);
        QVERIFY(read->empty());
    }

    void secondWriteReplacesTheFirstAndKeysShareFiles()
    {
        TempHome home;
        // A key with a space, a middle dot and CJK shows the key is used as the file name as it
        // is: Documents/<key>.plist.
        const QString key = QStringLiteral("role 1·角色");
        QVSaveReadToolboxTool::saveModels({withContent("a"), withContent("b")}, key);
        QVSaveReadToolboxTool::saveModels({withContent("c")}, key);
        QVERIFY(QFile::exists(home.path() + QStringLiteral("/Documents/") + key + QStringLiteral(".plist")));
        const auto read = QVSaveReadToolboxTool::readModels(key);
        QVERIFY(read);
        QCOMPARE(read->size(), size_t(1));
        QCOMPARE(read->front()->content, QStringLiteral("c"));
        // The toolbox key wrote only its own file, so the chat file still reads as missing.
        QVERIFY(!QVSaveReadChatTool::readModels());
    }

    void lateWriteNeverBringsBackAReplacedList()
    {
        TempHome home;
        // first is reserved before second but written after it. The reservation order, not the run
        // order, decides which list stays, so "second" is read.
        auto first = saveTask({withContent("first")});
        auto second = saveTask({withContent("second")});
        second();
        first();
        QCOMPARE(QVSaveReadChatTool::readModels()->front()->content, QStringLiteral("second"));

        // Many writes prepared in order and run together on the global queue: the last prepared wins.
        constexpr int kWrites = 40;
        std::atomic<int> done{0};
        auto record = withContent(QString());
        for (int i = 0; i < kWrites; ++i) {
            record->content = QString::number(i); // the task copies the value now
            auto task = saveTask({record});
            // Each task runs on the global queue in whatever order the queue picks. done counts
            // finished writes, so the wait below ends once all 40 have run.
            kit::Dispatch::globalAsync([task, &done] {
                task();
                ++done;
            });
        }
        // Changed after every task was made, this text must never reach the file. The expected
        // content is the last number prepared, 39.
        record->content = QStringLiteral("changed after the last save");
        QTRY_COMPARE_WITH_TIMEOUT(done.load(), kWrites, waits::kSaveMs);
        QCOMPARE(QVSaveReadChatTool::readModels()->front()->content, QString::number(kWrites - 1));
    }

    // A screen saves on a worker as it is left and reads again when opened at once: the read sees
    // the save, and a save reserved but not written yet holds reads back until it is.
    void readWaitsForASaveAlreadyPrepared()
    {
        TempHome home;
        const QString path = home.path() + QStringLiteral("/waiting.plist");
        // A limit of one byte still admits the one-byte payloads "x" and "z" written here.
        const kit::AtomicFile::Rules rules{.maxBytes = 1};
        const kit::AtomicFile::Ticket ticket = kit::AtomicFile::reserve(path);
        // While a ticket is reserved but not committed, waitForReserved with a zero timeout
        // returns false. After the commit it returns true.
        QVERIFY(!kit::AtomicFile::waitForReserved(path, 0));
        QCOMPARE(kit::AtomicFile::commit(ticket, "x", rules), kit::AtomicFile::Result::Written);
        QVERIFY(kit::AtomicFile::waitForReserved(path, 0));
        // A later place settles an earlier one, which is dropped when it comes.
        const kit::AtomicFile::Ticket early = kit::AtomicFile::reserve(path);
        QCOMPARE(kit::AtomicFile::commit(kit::AtomicFile::reserve(path), "z", rules), kit::AtomicFile::Result::Written);
        QVERIFY(kit::AtomicFile::waitForReserved(path, 0));
        // The earlier ticket, committed after the later one was written, returns Superseded
        // instead of Written.
        QCOMPARE(kit::AtomicFile::commit(early, "y", rules), kit::AtomicFile::Result::Superseded);

        // The old list is on disk before the save task is made. That task reserves the path before
        // the reader thread starts, so however the threads interleave, the read must wait and see
        // "new", never "old".
        QVSaveReadChatTool::saveModels({withContent("old")});
        auto save = saveTask({withContent("new")});
        std::optional<QVChatModels> read;
        std::thread reader([&read] { read = QVSaveReadChatTool::readModels(); });
        save();
        reader.join();
        QVERIFY(read && read->size() == 1);
        QCOMPARE(read->front()->content, QStringLiteral("new"));
    }

    // Every save reserved settles: one dropped without running gives its place up by itself, so
    // no wait (the quit's) is held by it, and a wait for every save also waits for one reserved
    // while it waits.
    void everyReservedSaveSettles()
    {
        TempHome home;
        {
            // The task holds its reservation only while it lives. waitForSaves(0) fails inside
            // this scope and succeeds just after it, and no chat file is ever written.
            const auto dropped = saveTask({withContent("never written")});
            QVERIFY(!kit::Dispatch::waitForSaves(0));
        }
        QVERIFY(kit::Dispatch::waitForSaves(0));
        QVERIFY(!QFile::exists(QVChatArchive::pathForName(QStringLiteral("chat"))));

        auto first = saveTask({withContent("first")});
        std::atomic<bool> waited{false};
        // waitForSaves(-1) waits with no limit. The toolbox save, reserved after the wait began,
        // must still hold it.
        std::thread waiter([&waited] { waited = kit::Dispatch::waitForSaves(-1); });
        const auto toolbox = saveTask({withContent("reserved while waiting")}, QStringLiteral("role"));
        first();
        // After first has run, the wait must still be pending at 200 ms, because the toolbox save
        // is reserved but not yet run.
        QVERIFY(!QTest::qWaitFor([&waited] { return waited.load(); }, 200));
        // Running the toolbox save on the save queue settles the last reservation, and the waiter
        // then returns true.
        kit::Dispatch::saveAsync(toolbox);
        QTRY_VERIFY_WITH_TIMEOUT(waited.load(), waits::kSaveMs);
        waiter.join();
        QCOMPARE(QVSaveReadToolboxTool::readModels(QStringLiteral("role"))->front()->content, QStringLiteral("reserved while waiting"));
    }

    void damagedOrForeignFileReadsAsNoArrayAndIsKeptAside_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // A valid two-record archive, from which the truncated and flipped-byte rows are cut.
        const QByteArray good = kit::KeyedArchive::encodeRootArray({fullRecord()->encode(), QVChatModel().encode()});
        QTest::newRow("empty file") << QByteArray();
        // Cuts at 8 bytes, 40 bytes, half the file and one byte short of the whole, so every row
        // lacks at least the end of the file.
        for (int cut : {8, 40, int(good.size()) / 2, int(good.size()) - 1})
            QTest::newRow(qPrintable(QStringLiteral("truncated at %1").arg(cut))) << good.left(cut);
        QByteArray flipped = good;
        // Sets the byte 20 from the end to 0xFF. That byte lies in the last 32 bytes, which a
        // binary plist keeps for its trailer.
        flipped[flipped.size() - 20] = char(0xFF);
        QTest::newRow("damaged trailer") << flipped;
        QTest::newRow("json") << QByteArray(R"({"chat": []})");
        // A root array whose second member names another class, QVChatFrameModel, with no
        // properties; the whole file must be refused.
        QTest::newRow("other class")
            << kit::KeyedArchive::encodeRootArray({fullRecord()->encode(), {QStringLiteral("QVChatFrameModel"), {}}});
        QTest::newRow("records sharing a long text") << HostileFiles::sharedRecords(100000, qint64(1) << 20);
    }
    // The screens save a fresh conversation after a failed read: the old file must not be lost.
    void damagedOrForeignFileReadsAsNoArrayAndIsKeptAside()
    {
        QFETCH(QByteArray, bytes);
        TempHome home;
        const QString path = QVChatArchive::pathForName(QStringLiteral("chat"));
        // After the failed read the original path is gone and NAME.damaged holds its exact bytes,
        // so the fresh save below cannot overwrite them.
        writeFile(path, bytes);
        QVERIFY(!QVSaveReadChatTool::readModels());
        QVERIFY(!QFile::exists(path));
        QCOMPARE(readFile(path + QStringLiteral(".damaged")), bytes);
        QVSaveReadChatTool::saveModels({withContent(QStringLiteral("greeting"))});
        QCOMPARE(QVSaveReadChatTool::readModels()->size(), size_t(1));
        // The later save leaves the kept copy untouched.
        QCOMPARE(readFile(path + QStringLiteral(".damaged")), bytes);

        // A second damaged file keeps the first as NAME.damaged.1.
        writeFile(path, "damaged again");
        QVERIFY(!QVSaveReadChatTool::readModels());
        QCOMPARE(readFile(path + QStringLiteral(".damaged")), QByteArray("damaged again"));
        QCOMPARE(readFile(path + QStringLiteral(".damaged.1")), bytes);

        // Every later one keeps them all, each a number further up, the newest as NAME.damaged.
        for (const QByteArray later : {QByteArray("third"), QByteArray("fourth")}) {
            writeFile(path, later);
            QVERIFY(!QVSaveReadChatTool::readModels());
        }
        // After four damaged reads, newest first: .damaged holds "fourth", .damaged.1 "third",
        // .damaged.2 "damaged again" and .damaged.3 the row's bytes. There is no .damaged.4.
        const QList<QByteArray> kept{"fourth", "third", "damaged again", bytes};
        QCOMPARE(readFile(path + QStringLiteral(".damaged")), kept.at(0));
        for (int n = 1; n < kept.size(); ++n)
            QCOMPARE(readFile(path + QStringLiteral(".damaged.%1").arg(n)), kept.at(n));
        QVERIFY(!QFile::exists(path + QStringLiteral(".damaged.4")));
    }

    // Something that is no file at a conversation's path (a pipe, a link into a device) is not
    // waited on or read, is reported once, stays where it is, and no save replaces it.
    void nonRegularFileIsLeftWhereItIs_data() { HostileFiles::addNonRegularRows(); }
    void nonRegularFileIsLeftWhereItIs()
    {
        QFETCH(QString, kind);
        TempHome home;
        const QString path = QVChatArchive::pathForName(QStringLiteral("chat"));
        QVERIFY(HostileFiles::placeNonRegular(path, kind));
        const QString before = HostileFiles::kindAt(path);
        // The quote after the file name is escaped because the warning prints the path in quotes.
        const QRegularExpression report(QStringLiteral("chat.plist\\\" is not a regular file"));
        QTest::ignoreMessage(QtWarningMsg, report);
        {
            // The first read runs under a memory ceiling of 512 MiB (512 << 20 bytes) and must
            // still return no list.
            const HostileFiles::MemoryCeiling ceiling(qint64(512) << 20);
            QVERIFY(!QVSaveReadChatTool::readModels());
        }
        // From here on any repeat of the warning fails the test, so the second read must not
        // report the same path again.
        QTest::failOnWarning(report);
        QVERIFY(!QVSaveReadChatTool::readModels());
        QCOMPARE(HostileFiles::kindAt(path), before);
        QVERIFY(!QFile::exists(path + QStringLiteral(".damaged")));
        // A write through a link into a device, as root, would replace the device: not tried.
        if (kind == QLatin1String("device link"))
            return;
        QVSaveReadChatTool::saveModels({withContent(QStringLiteral("greeting"))});
        QCOMPARE(HostileFiles::kindAt(path), before);
        // With a pipe link, the pipe it points to at PATH.pipe must still be a pipe after the
        // save.
        if (kind == QLatin1String("pipe link"))
            QCOMPARE(HostileFiles::kindAt(path + QStringLiteral(".pipe")), QStringLiteral("pipe"));
        // The save did not replace the node, so reading still finds no list.
        QVERIFY(!QVSaveReadChatTool::readModels());
    }

    // A read given up because nobody waits for it any more leaves a sound file where it is.
    void stoppedReadKeepsTheFile()
    {
        TempHome home;
        const QString path = QVChatArchive::pathForName(QStringLiteral("chat"));
        QVSaveReadChatTool::saveModels({withContent(QStringLiteral("kept"))});
        const QByteArray bytes = readFile(path);
        // A stop flag already set makes both the raw decode and the tool's read give up and return
        // nothing.
        const std::atomic<bool> stop{true};
        QVERIFY(!kit::KeyedArchive::decodeRootArray(bytes, &stop));
        QVERIFY(!QVSaveReadChatTool::readModels(&stop));
        // The read that gave up must neither rewrite the file nor move it aside.
        QCOMPARE(readFile(path), bytes);
        QVERIFY(!QFile::exists(path + QStringLiteral(".damaged")));
        // With a flag left false, the same file reads normally.
        const std::atomic<bool> carryOn{false};
        QCOMPARE(QVSaveReadChatTool::readModels(&carryOn)->front()->content, QStringLiteral("kept"));
    }

    void missingFileIsNoArrayAndCreatesNothing()
    {
        TempHome home;
        const QString path = QVChatArchive::pathForName(QStringLiteral("chat"));
        QVERIFY(!QVSaveReadChatTool::readModels());
        QVERIFY(!QFile::exists(path));
        QVERIFY(!QFile::exists(path + QStringLiteral(".damaged")));
    }

    // Whatever text a reply can hold reads back unit for unit; only the "$null" reference is no
    // text.
    void textsReadBackExactly_data()
    {
        QTest::addColumn<QString>("text");
        // The literal text "$null" must come back as that text, not as the archive's null
        // reference.
        QTest::newRow("$null") << QStringLiteral("$null");
        QTest::newRow("empty") << QString();
        // QStringLiteral keeps the embedded U+0000, so this text is 12 units long, not 6.
        QTest::newRow("U+0000 inside") << QStringLiteral("before\0after");
        QTest::newRow("only U+0000") << QString(QChar(0));
        QTest::newRow("leading U+FEFF") << QStringLiteral("\uFEFFanswer");
        // Unpaired surrogates are not valid UTF-16, yet each unit must come back unchanged.
        QTest::newRow("lone high surrogate") << QStringLiteral("a") + QChar(0xD83D) + QStringLiteral("b");
        QTest::newRow("lone low surrogate at the end") << QStringLiteral("a") + QChar(0xDE00);
        QTest::newRow("emoji, CJK, combining") << QStringLiteral("好👍🏽 e\u0301");
        QTest::newRow("ASCII control") << QStringLiteral("\x01\x7f\t\r\n");
    }
    void textsReadBackExactly()
    {
        QFETCH(QString, text);
        TempHome home;
        // The text fills three string fields of a full record and the content of a second record.
        // This tests it beside other fields and in more than one object.
        auto record = fullRecord();
        record->content = text;
        record->title = text;
        record->language = text;
        QVSaveReadChatTool::saveModels({record, withContent(text)});
        const auto read = QVSaveReadChatTool::readModels();
        QVERIFY(read);
        QCOMPARE(read->size(), size_t(2));
        QCOMPARE(read->at(0)->content, text);
        QCOMPARE(read->at(0)->title, text);
        QCOMPARE(read->at(0)->language, text);
        QVERIFY(*read->at(0) == *record);
        QCOMPARE(read->at(1)->content, text);

        // A standard reader still opens the file.
        const QString plistutil = QStandardPaths::findExecutable(QStringLiteral("plistutil"));
        // When plistutil is installed, it must convert the file to XML and exit normally with code
        // 0. Without it, the case passes on the round trip alone.
        if (plistutil.isEmpty())
            return;
        QProcess tool;
        tool.start(plistutil, {QStringLiteral("-i"), QVChatArchive::pathForName(QStringLiteral("chat")),
                               QStringLiteral("-f"), QStringLiteral("xml")});
        QVERIFY(tool.waitForFinished(waits::kProcessMs));
        QCOMPARE(tool.exitStatus(), QProcess::NormalExit);
        QCOMPARE(tool.exitCode(), 0);
    }

    // A write killed midway leaves its temporary, a hidden .NAME.tmp-XXXXXX; the next write of that
    // file removes it, and only it: a person's copies beside the file, the temporaries of other
    // files, and anything named so that is no regular file stay.
    void nextSaveRemovesTemporariesOfKilledWrites()
    {
        TempHome home;
        const QString path = QVChatArchive::pathForName(QStringLiteral("chat"));
        const QString folder = QFileInfo(path).path() + QLatin1Char('/');
        // Only names of the exact form .chat.plist.tmp- plus six characters count as orphans. A
        // temporary of another file, five or seven characters, no leading dot, and copies named
        // beside the file must all stay.
        const QStringList orphans{folder + QStringLiteral(".chat.plist.tmp-aB3xYz"), folder + QStringLiteral(".chat.plist.tmp-000000")};
        QStringList others{folder + QStringLiteral(".other.plist.tmp-aB3xYz"), folder + QStringLiteral(".chat.plist.tmp-aB3xY"),
                           folder + QStringLiteral(".chat.plist.tmp-aB3xYz1"), folder + QStringLiteral("chat.plist.tmp-aB3xYz")};
        for (const char* copy : {".damaged", ".abc", ".backup", ".before", ".old001", ".v2copy", ".aB3xYz"})
            others << path + QLatin1String(copy);
        for (const QString& name : orphans + others)
            writeFile(name, "partial");
        // A link and a folder given an orphan's name must stay too, and the link's target keeps
        // its content.
        const QString linked = folder + QStringLiteral(".chat.plist.tmp-link00");
        const QString kept = home.path() + QStringLiteral("/kept");
        writeFile(kept, "kept");
        QVERIFY(QFile::link(kept, linked));
        const QString folderNamedSo = folder + QStringLiteral(".chat.plist.tmp-folder");
        QVERIFY(QDir().mkdir(folderNamedSo));

        // The save itself sweeps the folder; no separate step is needed.
        QVSaveReadChatTool::saveModels({fullRecord()});
        for (const QString& name : orphans)
            QVERIFY2(!QFile::exists(name), qPrintable(name));
        for (const QString& name : others)
            QVERIFY2(readFile(name) == "partial", qPrintable(name));
        QVERIFY(QFileInfo(linked).isSymLink());
        QCOMPARE(readFile(kept), QByteArray("kept"));
        QVERIFY(QFileInfo(folderNamedSo).isDir());
        QVERIFY(QVSaveReadChatTool::readModels());
    }

    // A conversation kept elsewhere through a link stays there: the save writes the linked file.
    void saveWritesThroughALinkToAFile()
    {
        TempHome home;
        const QString path = QVChatArchive::pathForName(QStringLiteral("chat"));
        const QString kept = home.path() + QStringLiteral("/elsewhere.plist");
        QVSaveReadChatTool::saveModels({withContent("old")});
        // The saved file moves elsewhere and a link to it takes its place.
        QVERIFY(QFile::rename(path, kept));
        QVERIFY(QFile::link(kept, path));
        QVSaveReadChatTool::saveModels({withContent("new")});
        // After the save the path is still a link, and the new list is read from the target.
        QVERIFY(QFileInfo(path).isSymLink());
        const auto read = QVChatArchive::readModels(kept);
        QVERIFY(read && read->size() == 1);
        QCOMPARE(read->front()->content, QStringLiteral("new"));
    }

    // A stored name is no pattern: saving "ch?t" leaves what an interrupted write of "chat" left.
    void sweepTakesStoredNamesAsTheyAre()
    {
        TempHome home;
        const QString folder = QFileInfo(QVChatArchive::pathForName(QStringLiteral("chat"))).path() + QLatin1Char('/');
        QVERIFY(QDir().mkpath(folder));
        const QString others = folder + QStringLiteral(".chat.plist.tmp-aB3xYz");
        writeFile(others, "partial");
        // Names holding ?, * and [] are taken literally, so none of them matches the .chat.plist
        // temporary, which keeps "partial".
        for (const char* name : {"ch?t", "c*", "[c]hat"})
            QVChatArchive::saveModels({fullRecord()}, QVChatArchive::pathForName(QLatin1String(name)));
        QCOMPARE(readFile(others), QByteArray("partial"));
    }

    // In a data root others may write, another user put a link where the conversation (or its
    // folder) is, to a file only this user may read: it is never written through, nor read; it
    // stays where it is, and the conversation starts empty.
    void linkOfAnotherUserIsNeverFollowed_data()
    {
        QTest::addColumn<bool>("atFolder");
        QTest::newRow("at the file") << false;
        QTest::newRow("at its folder") << true;
    }
    void linkOfAnotherUserIsNeverFollowed()
    {
        QFETCH(bool, atFolder);
        // Another user must create the link; when none is available the case is skipped.
        const auto user = otheruser::find();
        if (!user)
            QSKIP("only root can act as another user here");
        TempHome home;
        const QString path = QVChatArchive::pathForName(QStringLiteral("chat"));
        const QString documents = QFileInfo(path).path();
        QVERIFY(QDir().mkpath(documents));
        // Home and Documents become writable by everyone, so the other user can place its link
        // there.
        QCOMPARE(::chmod(QFile::encodeName(home.path()).constData(), 0777), 0);
        QCOMPARE(::chmod(QFile::encodeName(documents).constData(), 0777), 0);
        const QString secret = home.path() + QStringLiteral("/secret");
        QVERIFY(QDir().mkdir(secret));
        // The target is readable only by this user: a folder with mode 0700 holding a file with
        // mode 0600.
        QCOMPARE(::chmod(QFile::encodeName(secret).constData(), 0700), 0);
        const QString precious = secret + QStringLiteral("/precious");
        writeFile(precious, "only mine");
        QCOMPARE(::chmod(QFile::encodeName(precious).constData(), 0600), 0);
        // In the folder row, Documents is removed so that the link can take its name.
        if (atFolder)
            QVERIFY(QDir(documents).removeRecursively());

        const QByteArray link = QFile::encodeName(atFolder ? documents : path);
        const QByteArray target = QFile::encodeName(atFolder ? secret : precious);
        // The link is made from a child running as the other user, so that user owns it. Exit code
        // 0 means symlink succeeded.
        const pid_t linking = otheruser::forkAs(*user, [&] { return ::symlink(target.constData(), link.constData()) == 0 ? 0 : 1; });
        QCOMPARE(otheruser::exitCodeOf(linking), 0);

        QVERIFY(!QVSaveReadChatTool::readModels());
        QVSaveReadChatTool::saveModels({withContent("question")});
        QVSaveReadChatTool::saveModels({withContent("question"), withContent("answer")});
        // Waits up to 5000 ms for both saves to settle before the target is checked. Then the
        // precious file is unchanged, nothing new appears beside it, and the link is still in
        // place.
        QVERIFY(kit::AtomicFile::waitForAllReserved(5000));
        QCOMPARE(readFile(precious), QByteArray("only mine"));
        QCOMPARE(QDir(secret).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{QStringLiteral("precious")});
        QVERIFY(QFileInfo(QFile::decodeName(link)).isSymLink());
        QVERIFY(!QVSaveReadChatTool::readModels());
    }

    void otherKindsAndMissingPropertiesKeepDefaults()
    {
        TempHome home;
        // type as a string, content as an integer and stop as an integer are of the wrong kind and
        // must read as defaults. The well-typed title and isLanguage are kept.
        const kit::ArchivedObject odd{QLatin1String(QVChatModel::kClassName),
                                      {{QStringLiteral("type"), QStringLiteral("2")},
                                       {QStringLiteral("content"), qint64(5)},
                                       {QStringLiteral("stop"), qint64(1)},
                                       {QStringLiteral("title"), QStringLiteral("kept")},
                                       {QStringLiteral("isLanguage"), true}}};
        // Written directly under the name "odd" and read back through the toolbox tool by that
        // name.
        writeFile(QVChatArchive::pathForName(QStringLiteral("odd")), kit::KeyedArchive::encodeRootArray({odd}));
        const auto read = QVSaveReadToolboxTool::readModels(QStringLiteral("odd"));
        QVERIFY(read);
        QVChatModel expected;
        expected.title = QStringLiteral("kept");
        expected.isLanguage = true;
        QVERIFY(*read->front() == expected);
    }

    void standardReaderSeesTheKeyedArchiveLayout()
    {
        const QString plistutil = QStandardPaths::findExecutable(QStringLiteral("plistutil"));
        if (plistutil.isEmpty())
            QSKIP("plistutil is not installed (scripts/setup installs it)");
        TempHome home;
        QVSaveReadChatTool::saveModels({fullRecord()});
        const QString path = QVChatArchive::pathForName(QStringLiteral("chat"));
        // "bplist00" is the magic and version a binary property list starts with.
        QVERIFY(readFile(path).startsWith("bplist00"));

        QProcess tool;
        tool.start(plistutil, {QStringLiteral("-i"), path, QStringLiteral("-f"), QStringLiteral("xml")});
        QVERIFY(tool.waitForFinished(waits::kProcessMs));
        QCOMPARE(tool.exitCode(), 0);
        QXmlStreamReader xml(tool.readAllStandardOutput());
        // Enters the plist element, then its single child, the archive dictionary.
        QVERIFY(xml.readNextStartElement() && xml.name() == QLatin1String("plist"));
        QVERIFY(xml.readNextStartElement());
        const QVariantMap archive = readXmlValue(xml).toMap();

        QCOMPARE(archive.value("$archiver").toString(), QStringLiteral("NSKeyedArchiver"));
        // 100000 is the $version NSKeyedArchiver writes.
        QCOMPARE(archive.value("$version").toLongLong(), 100000);
        const QVariantList objects = archive.value("$objects").toList();
        QCOMPARE(objects.value(0).toString(), QStringLiteral("$null"));
        // Objects refer to each other by index into $objects, written as {"CF$UID": n}; deref
        // follows one such reference.
        auto deref = [&](const QVariant& uid) { return objects.value(uid.toMap().value("CF$UID").toInt()); };

        // $top.root leads to the root array. Its class entry must name NSMutableArray, and its
        // NS.objects must list the one record.
        const QVariantMap array = deref(archive.value("$top").toMap().value("root")).toMap();
        QCOMPARE(deref(array.value("$class")).toMap().value("$classname").toString(), QStringLiteral("NSMutableArray"));
        const QVariantList members = array.value("NS.objects").toList();
        QCOMPARE(members.size(), 1);
        const QVariantMap record = deref(members.first()).toMap();
        const QVariantMap recordClass = deref(record.value("$class")).toMap();
        QCOMPARE(recordClass.value("$classname").toString(), QStringLiteral("QVChatModel"));
        // $classes lists the class chain, which must include QVChatModel itself.
        QVERIFY(recordClass.value("$classes").toList().contains(QStringLiteral("QVChatModel")));
        QCOMPARE(deref(record.value("type")).toLongLong(), 2);
        QCOMPARE(deref(record.value("content")).toString(), fullRecord()->content);
        QCOMPARE(deref(record.value("stop")).toBool(), true);
        // These keys must be present too, though only type, content and stop are checked by value.
        for (const char* key : {"title", "languageApple", "language", "isLanguage"})
            QVERIFY2(record.contains(QLatin1String(key)), key);
    }
};

// No case here shows a window, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(ChatArchiveTest)
#include "tst_chatarchive.moc"
