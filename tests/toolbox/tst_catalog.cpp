/*
 * Checks the three built-in toolbox catalogs and the mapper that turns a catalog into model
 * records. Each catalog is a list of category maps, each holding a "type" text and a "category"
 * list of entry maps. The helpers below flatten those lists either by plistName key or column by
 * column. Data-driven slots pair a _data table of expected values with a body that fetches one row
 * at a time, and the program runs without a GUI.
 */
#include "toolbox/QVToolBoxCatalog.h"
#include "toolbox/QVToolBoxModel.h"

#include <QRegularExpression>
#include <QSet>
#include <QTest>

namespace {

// The catalogs by the name of their language, as the tables below name them.
const QVariantList& catalogNamed(const QString& name)
{
    // Any other name, an empty one included, gets the English catalog.
    if (name == "zh-Hans")
        return toolBoxCatalogHans();
    if (name == "zh-Hant")
        return toolBoxCatalogHant();
    return toolBoxCatalogEn();
}

// plistName -> the entry's dictionary, over every category of a catalog.
QMultiHash<QString, QVariantMap> entriesByKey(const QVariantList& catalog)
{
    // A multi-hash, because an entry shown under popular also sits in its home category and so
    // appears twice under one key.
    QMultiHash<QString, QVariantMap> entries;
    for (const QVariant& category : catalog) {
        for (const QVariant& entry : category.toMap().value("category").toList())
            entries.insert(entry.toMap().value("plistName").toString(), entry.toMap());
    }
    return entries;
}

QVariantMap entry(const QVariantList& catalog, const QString& key)
{
    // With a duplicated key this takes the most recently inserted twin, which catalogFacts proves
    // identical to the other; an absent key yields an empty map.
    return entriesByKey(catalog).value(key);
}

// The keys of a catalog's categories, in display order.
QList<QStringList> keyColumns(const QVariantList& catalog)
{
    // One key list per category, so comparing the results checks both membership and order across
    // languages.
    QList<QStringList> columns;
    for (const QVariant& category : catalog) {
        QStringList keys;
        for (const QVariant& e : category.toMap().value("category").toList())
            keys << e.toMap().value("plistName").toString();
        columns << keys;
    }
    return columns;
}

} // namespace

// Slots without a _data partner run once; catalogFacts, quotedTexts and languageChoosesCatalog run
// once per row of their tables.
class TestCatalog : public QObject {
    Q_OBJECT
private slots:
    void catalogFacts_data();
    void catalogFacts();
    void keysAgreeAcrossCatalogs();
    void quotedTexts_data();
    void quotedTexts();
    void languageChoosesCatalog_data();
    void languageChoosesCatalog();
    void mapperBuildsRecords();
};

void TestCatalog::catalogFacts_data()
{
    QTest::addColumn<QString>("catalog");
    QTest::addColumn<QStringList>("types");
    QTest::addColumn<QList<int>>("counts");
    QTest::addColumn<QString>("colon");
    QTest::addColumn<QStringList>("colonExceptions");

    // Per row: the catalog name, its eleven category types in display order, the entry count of
    // each category, the colon every description must end with, and the keys exempt from that
    // colon rule.
    QTest::newRow("zh-Hans") << QString("zh-Hans")
        << QStringList{"热门", "写作辅助", "营销", "自助百科", "生活质量", "人文关怀", "文章/故事",
                       "学术/老师", "IT/编程", "企业职位", "点评/评鉴"}
        << QList<int>{9, 9, 7, 1, 4, 3, 5, 3, 8, 5, 4} << QString("：")
        << QStringList{"boxPersonnel", "boxIT"};
    QTest::newRow("en") << QString("en")
        << QStringList{"popular", "writing aid", "marketing", "Encyclopedia", "Quality of Life",
                       "humanistic concern", "Article/Story", "academic/teacher", "IT",
                       "corporate jobs", "Review/Evaluation"}
        << QList<int>{9, 9, 7, 1, 4, 3, 5, 3, 8, 5, 4} << QString(":") << QStringList{"boxPersonnel"};
    // The traditional catalog lists its last two categories in the other order, so its final two
    // counts read 4, 5 instead of 5, 4.
    QTest::newRow("zh-Hant") << QString("zh-Hant")
        << QStringList{"熱門", "寫作輔助", "行銷", "自助百科", "生活質量", "人文關懷", "文章/故事",
                       "學術/老師", "IT/程式設計", "點評/評鑒", "企業職位"}
        << QList<int>{9, 9, 7, 1, 4, 3, 5, 3, 8, 4, 5} << QString("：") << QStringList{"boxPersonnel"};
}

void TestCatalog::catalogFacts()
{
    QFETCH(QString, catalog);
    QFETCH(QStringList, types);
    QFETCH(QList<int>, counts);
    QFETCH(QString, colon);
    QFETCH(QStringList, colonExceptions);
    const QVariantList& box = catalogNamed(catalog);

    QCOMPARE(box.size(), 11);
    QStringList gotTypes;
    QList<int> gotCounts;
    int entries = 0;
    for (const QVariant& category : box) {
        const QVariantMap map = category.toMap();
        // QVariantMap keys come back sorted, so this asserts each category holds exactly these two
        // keys and no others.
        QCOMPARE(map.keys(), (QStringList{"category", "type"}));
        gotTypes << map.value("type").toString();
        gotCounts << int(map.value("category").toList().size());
        entries += gotCounts.last();
    }
    QCOMPARE(gotTypes, types);
    QCOMPARE(gotCounts, counts);
    // The counts add up to 9+9+7+1+4+3+5+3+8+5+4 = 58 entries in every catalog.
    QCOMPARE(entries, 58);

    const auto byKey = entriesByKey(box);
    // 58 entries minus the 9 that popular repeats leave 49 distinct keys.
    QCOMPARE(QSet<QString>(byKey.keyBegin(), byKey.keyEnd()).size(), 49);

    static const QRegularExpression plainWord("^box[A-Za-z]+$");
    for (auto it = byKey.cbegin(); it != byKey.cend(); ++it) {
        const QVariantMap& e = it.value();
        // Exactly these four keys in sorted order; the loop below then requires every value to be
        // a non-blank string.
        QCOMPARE(e.keys(), (QStringList{"des", "plistName", "tips", "title"}));
        for (const QVariant& text : e)
            QVERIFY2(text.typeId() == QMetaType::QString && !text.toString().trimmed().isEmpty(),
                     qPrintable(it.key()));
        // Keys are "box" followed by ASCII letters only, with no digits or separators.
        QVERIFY2(plainWord.match(it.key()).hasMatch(), qPrintable(it.key()));
        // Entries listed twice (popular and their home category) carry identical texts.
        for (const QVariantMap& twin : byKey.values(it.key()))
            QCOMPARE(twin, e);

        const QString des = e.value("des").toString();
        // On failure the message shows the key and the last eight characters of the description.
        if (!colonExceptions.contains(it.key()))
            QVERIFY2(des.endsWith(colon), qPrintable(it.key() + ": " + des.right(8)));
    }
    // The popular category only repeats entries of other categories.
    for (const QVariant& e : box.first().toMap().value("category").toList())
        QCOMPARE(byKey.count(e.toMap().value("plistName").toString()), 2);

    // The data's own exceptions.
    const QString personnel = byKey.value("boxPersonnel").value("des").toString();
    // boxPersonnel ends its description with a full stop instead: an ASCII period in English, the
    // ideographic one in both Chinese catalogs.
    QVERIFY(personnel.endsWith(colon == ":" ? "." : "。"));
    const QString news = byKey.value("boxNews").value("des").toString();
    // boxNews carries exactly two ASCII apostrophes in its description.
    QCOMPARE(news.count('\''), 2);
}

void TestCatalog::keysAgreeAcrossCatalogs()
{
    // A non-const copy, so its columns can be reordered before the comparison.
    const QList<QStringList> hans = keyColumns(toolBoxCatalogHans());
    QList<QStringList> hant = keyColumns(toolBoxCatalogHant());
    QCOMPARE(keyColumns(toolBoxCatalogEn()), hans);
    // Swapping columns 9 and 10 undoes the traditional catalog's order of its last two categories,
    // after which every column must match the simplified one key for key.
    hant.swapItemsAt(9, 10);
    QCOMPARE(hant, hans);
    // Index 9 of the simplified catalog is the five-entry category, confirming the swap lines up
    // the right pair.
    QVERIFY(toolBoxCatalogHans().at(9).toMap().value("category").toList().size() == 5);
    // boxIT ends with an ASCII colon even in the simplified catalog, which is why its facts row
    // lists it as an exception.
    QVERIFY(entry(toolBoxCatalogHans(), "boxIT").value("des").toString().endsWith(":"));
}

void TestCatalog::quotedTexts_data()
{
    QTest::addColumn<QString>("catalog");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("tips");
    QTest::addColumn<QString>("desStart");
    QTest::addColumn<QString>("desEnd");

    // Long descriptions are checked by their start and end only; rows with an empty desEnd compare
    // the whole description to desStart.
    QTest::newRow("boxAdvice zh-Hans") << QString("zh-Hans") << "boxAdvice"
        << "写作建议" << "请输入一段作文内容，根据你输入的内容，我会给你一些建议"
        << "我希望你能充当一名人工智能写作导师。我将为你提供一个需要帮助提高写作水平的学生，"
        << "以建议该学生如何以书面形式更好地表达他们的思想和观点。下面是一段作文内容：";
    QTest::newRow("boxAdvice en") << QString("en") << "boxAdvice"
        << "writing advice"
        << "Please enter a piece of composition content, according to the content you enter, I will give you some suggestions"
        << "I hope you can act as an AI writing tutor. I will provide you with a student"
        << "how to better express their thoughts and ideas in writing. The following is the content of a composition:";
    QTest::newRow("boxPPT zh-Hans") << QString("zh-Hans") << "boxPPT"
        << "PPT大纲生成器" << "请输入要写的PPT大纲" << "请帮我写一个PPT大纲，主题是：" << "";
    QTest::newRow("boxPPT en") << QString("en") << "boxPPT"
        << "PPT outline generator" << "Please enter the outline of the PPT to be written"
        << "Please help me write a PPT outline, the topic is:" << "";
    QTest::newRow("boxPPT zh-Hant") << QString("zh-Hant") << "boxPPT"
        << "PPT大綱生成器" << "輸入要寫的PPT大綱" << "請幫我寫一個PPT大綱，主題是：" << "";
    QTest::newRow("boxPersonnel zh-Hans") << QString("zh-Hans") << "boxPersonnel"
        << "人事主管" << "请说出岗位，Ai帮你描述一个岗位所需的技能，和应聘者需要回答的问题"
        << "你是面试的人士主管。我告诉你一个职位头衔，你会给出该职位需要的技能和经验，以及应聘者需要回答哪些问题。"
        << "";
    QTest::newRow("boxPersonnel en") << QString("en") << "boxPersonnel"
        << "Personnel manager"
        << "Please name the position, and Ai will help you describe the skills required for a position and the questions applicants need to answer"
        << "You are the person in charge of the interview. I give you a job title, and you give the skills and experience needed for the position, and what questions the candidate needs to answer."
        << "";
}

void TestCatalog::quotedTexts()
{
    QFETCH(QString, catalog);
    QFETCH(QString, key);
    QFETCH(QString, title);
    QFETCH(QString, tips);
    QFETCH(QString, desStart);
    QFETCH(QString, desEnd);
    const QVariantMap e = entry(catalogNamed(catalog), key);
    QCOMPARE(e.value("title").toString(), title);
    QCOMPARE(e.value("tips").toString(), tips);
    const QString des = e.value("des").toString();
    if (desEnd.isEmpty()) {
        QCOMPARE(des, desStart);
    } else {
        QVERIFY(des.startsWith(desStart));
        QVERIFY(des.endsWith(desEnd));
    }
}

void TestCatalog::languageChoosesCatalog_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("catalog");
    QTest::newRow("zh-Hans") << "zh-Hans" << QString("zh-Hans");
    QTest::newRow("zh-Hant") << "zh-Hant" << QString("zh-Hant");
    QTest::newRow("en") << "en" << QString("en");
    // Languages without a catalog of their own, here French and zh-HK, fall back to English, as
    // does a null language.
    QTest::newRow("fr") << "fr" << QString("en");
    QTest::newRow("zh-HK") << "zh-HK" << QString("en");
    QTest::newRow("missing") << QString() << QString("en");
}

void TestCatalog::languageChoosesCatalog()
{
    QFETCH(QString, language);
    QFETCH(QString, catalog);
    // Comparing addresses requires the chooser to hand back the very catalog object catalogNamed
    // returns, not merely equal contents.
    QCOMPARE(&toolBoxCatalogForLanguage(language), &catalogNamed(catalog));
}

void TestCatalog::mapperBuildsRecords()
{
    // Built from the English catalog: eleven records, the first being popular with nine entries,
    // the first of those boxAdvice.
    const auto models = QVToolBoxModel::modelArrayWithKeyValuesArray(toolBoxCatalogEn());
    QCOMPARE(models.size(), size_t(11));
    QCOMPARE(models.front()->type, QString("popular"));
    QCOMPARE(models.front()->category.size(), size_t(9));
    const auto& first = models.front()->category.front();
    QCOMPARE(first->title, QString("writing advice"));
    QCOMPARE(first->plistName, QString("boxAdvice"));
    QVERIFY(first->des.endsWith(":"));
    // A freshly mapped category starts unselected.
    QVERIFY(!models.front()->isSelect);

    // Foreign values are ignored, never taken for texts.
    const auto odd = QVToolBoxModel::modelArrayWithKeyValuesArray(
        {QVariantMap{{"type", 5}, {"category", "x"}, {"title", "t"}}, QString("not a record")});
    // The plain string yields no record, so only the map is mapped; its non-string type and
    // non-list category stay empty while its string title is kept.
    QCOMPARE(odd.size(), size_t(1));
    QVERIFY(odd.front()->type.isEmpty());
    QVERIFY(odd.front()->category.empty());
    QCOMPARE(odd.front()->title, QString("t"));
}

// Runs the slots under a core application, with no GUI created.
QTEST_GUILESS_MAIN(TestCatalog)
#include "tst_catalog.moc"
