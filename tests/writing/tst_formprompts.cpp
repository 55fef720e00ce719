// Every writing form and type, as the devserver receives it: the one message's exact text, the
// history it is filed in and the record's title.
#include "FormFixture.h"

#include "support/WaitBounds.h"
#include "widgets/QVTextView.h"
#include "writing/QVArticleView.h"
#include "writing/QVArticleViewController.h"
#include "writing/QVCategoryViewController.h"
#include "writing/QVEmailViewController.h"
#include "writing/QVFestivalViewController.h"
#include "writing/QVMonstellationViewController.h"
#include "writing/QVNormalContentViewController.h"
#include "writing/QVStoryViewController.h"
#include "writing/QVTrViewController.h"

#include "kit/core/Bundle.h"
#include "kit/ui/Button.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Label.h"
#include "kit/ui/TextField.h"

using namespace formfixture;

namespace {

// Suffixes appended to prompts by interface language; the English one begins with a space. The
// translation rows expect none.
const QString kEn = QStringLiteral(" (Please reply in English)");
const QString kHans = QStringLiteral("（请用简体中文回复）");
const QString kHant = QStringLiteral("（請用繁體中文回覆）");

// These factories set `type` before the form is shown; the type picks the tool within the class,
// e.g. normal(1) is the thesis row.
Factory normal(int type) { return make<QVNormalContentViewController>([type](auto* f) { f->type = type; }); }
Factory story(int type) { return make<QVStoryViewController>([type](auto* f) { f->type = type; }); }

// Replaces the input of the form with `text`.
Step text(const QString& value)
{
    // Each step writes to the main input of its form class; the e-mail and star-sign forms are
    // filled by their own steps in the table, and for them this step does nothing.
    return [value](QVFormRoadViewController* form) {
        if (auto* f = qobject_cast<QVNormalContentViewController*>(form))
            f->inputTextV->setText(value);
        else if (auto* f = qobject_cast<QVStoryViewController*>(form))
            f->inputTextV->setText(value);
        else if (auto* f = qobject_cast<QVTrViewController*>(form))
            f->inputTextV->setText(value);
        else if (auto* f = qobject_cast<QVArticleViewController*>(form))
            f->titleTF->setText(value);
        else if (auto* f = qobject_cast<QVFestivalViewController*>(form))
            f->titleTF->setText(value);
    };
}

template <class Form>
Step on(std::function<void(Form*)> step)
{
    // qobject_cast gives null for a form of another class, so each on<> in the table is paired
    // with a factory of the same class.
    return [step](QVFormRoadViewController* form) { step(qobject_cast<Form*>(form)); };
}

Step then(Step a, Step b)
{
    // Runs `a` first, so the text is in place before the choices in `b` are made.
    return [a, b](QVFormRoadViewController* form) {
        a(form);
        b(form);
    };
}

// Sends the button's touch-up-inside action directly, with no touch through the window.
void press(kit::Button* button) { button->sendActionsForControlEvents(kit::Button::TouchUpInside); }

// A row of a drop-down, chosen as a tap on it chooses it.
void choose(QVArticleView* list, int row) { list->chooseArticleBlock(list->arr->at(row), row); }

} // namespace

class TestFormPrompts : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // One server runs for the whole test case; each row resets it and sets its reply.
        QVERIFY(server.start());
        pointServicesAt(server);
        kit::View::setAnimationsEnabled(false);
    }

    void prompts_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<Factory>("make");
        QTest::addColumn<Step>("fill");
        QTest::addColumn<QString>("prompt");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("title");

        // For forms whose default choices already give the expected prompt.
        const Step none = [](QVFormRoadViewController*) {};
        // The free-text tools: fixed words, a line feed, the input untouched.
        QTest::newRow("general") << "en" << normal(0) << text("a") << "a" + kEn << "general" << "a";
        QTest::newRow("thesis") << "en" << normal(1) << text("AI")
                                << "根据下面的提示帮我列一下大纲并根据列出的大纲完成一篇论文创作:\nAI" + kEn << "lunwen"
                                << "AI";
        // Line feeds inside the input reach both the prompt and the record title unchanged.
        QTest::newRow("summary, two lines") << "en" << normal(2) << text("one\ntwo")
                                            << "帮我将下面的话概括总结:\none\ntwo" + kEn << "zongjie" << "one\ntwo";
        QTest::newRow("poem") << "zh-Hans" << normal(3) << text("秋") << "根据下面的描述完成一部诗歌创作:\n秋" + kHans
                              << "shige" << "秋";
        // Leading and trailing spaces are not trimmed from either the prompt or the title.
        QTest::newRow("reply to the leader") << "en" << normal(4) << text(" ok ")
                                             << "帮我润色下面这段话回复给领导:\n ok " + kEn << "replyleader" << " ok ";
        QTest::newRow("titles") << "en" << normal(5) << text("x") << "根据下面的内容生成多个候选标题:\nx" + kEn
                                << "titlegenerate" << "x";
        QTest::newRow("dream") << "zh-Hant" << normal(6) << text("海") << "根据下面的内容分析一下梦境:\n海" + kHant
                               << "dream" << "海";
        QTest::newRow("worries") << "en" << normal(7) << text("x") << "根据下面的描述帮我排忧解忧:\nx" + kEn << "jieyou"
                                 << "x";
        QTest::newRow("praise") << "en" << normal(9) << text("x") << "根据下面的描述帮我写一段夸赞的话:\nx" + kEn
                                << "kuazan" << "x";

        // The length-choice tools: the Chinese word of the length whatever the interface says.
        QTest::newRow("story, default length") << "zh-Hans" << story(0) << text("猫")
                                               << "根据下面的提示完成故事的创作:故事长度要求: 适中, 故事主题如下:猫" + kHans
                                               << "story" << "猫";
        // With an English interface, longerBtn still puts the Chinese length word into the prompt.
        QTest::newRow("story, long in English")
            << "en" << story(0)
            << then(text("cat"), on<QVStoryViewController>([](auto* f) { press(f->longerBtn); }))
            << "根据下面的提示完成故事的创作:故事长度要求: 较长, 故事主题如下:cat" + kEn << "story" << "cat";
        QTest::newRow("daily report") << "en" << story(1) << text("x") << "将下面的内容生成日报:x" + kEn
                                      << "dailyreport" << "x";
        // On type 1, briefBtn switches from the daily to the weekly report, and the record is
        // still filed under "dailyreport".
        QTest::newRow("weekly report")
            << "en" << story(1) << then(text("x"), on<QVStoryViewController>([](auto* f) { press(f->briefBtn); }))
            << "将下面的内容生成周报:x" + kEn << "dailyreport" << "x";
        // On the mood diary, briefBtn selects the short length.
        QTest::newRow("mood diary, short")
            << "en" << story(2) << then(text("x"), on<QVStoryViewController>([](auto* f) { press(f->briefBtn); }))
            << "根据下面写的内容写一篇心情日志，长度要求为简短:x" + kEn << "xinqing" << "x";
        QTest::newRow("social post") << "en" << story(3) << text("x")
                                     << "根据我下面写的内容生成一段可以分享到微信朋友圈的文案，长度要求为适中:x" + kEn
                                     << "pengyouquan" << "x";

        // The essay: type, level and length words.
        QTest::newRow("essay, defaults") << "zh-Hans" << make<QVArticleViewController>() << text("春天")
                                         << "按照以下要求写一篇作文:以春天为写作题目，作文类型为描写文, 初中阶段，长度为适中" + kHans
                                         << "article" << "春天";
        // Drop-down row 4 is the narrative type and row 0 below is the argumentative one; the
        // level and length buttons each change one word of the prompt.
        QTest::newRow("essay, narrative primary long")
            << "en" << make<QVArticleViewController>()
            << then(text("Rain"), on<QVArticleViewController>([](auto* f) {
                        choose(f->articleChooseV, 4);
                        press(f->primaryBtn);
                        press(f->longerBtn);
                    }))
            << "按照以下要求写一篇作文:以Rain为写作题目，作文类型为叙事文, 小学阶段，长度为较长" + kEn << "article"
            << "Rain";
        QTest::newRow("essay, argumentative high short")
            << "en" << make<QVArticleViewController>()
            << then(text("T"), on<QVArticleViewController>([](auto* f) {
                        choose(f->articleChooseV, 0);
                        press(f->highBtn);
                        press(f->briefBtn);
                    }))
            << "按照以下要求写一篇作文:以T为写作题目，作文类型为议论文, 高中阶段，长度为简短" + kEn << "article" << "T";

        // Translation: the Chinese name of the language, no reply-language words.
        QTest::newRow("translate, default English") << "zh-Hant" << make<QVTrViewController>() << text("早安")
                                                    << "将下面的内容翻译成英语:\n早安" << "translator" << "早安";
        // Row 2 of the language list is Japanese and row 7 below is Italian; translation prompts
        // end with no reply-language suffix.
        QTest::newRow("translate into Japanese")
            << "en" << make<QVTrViewController>()
            << then(text("abc"), on<QVTrViewController>([](auto* f) { choose(f->articleChooseV, 2); }))
            << "将下面的内容翻译成日语:\nabc" << "translator" << "abc";
        QTest::newRow("translate into Italian")
            << "en" << make<QVTrViewController>()
            << then(text("abc"), on<QVTrViewController>([](auto* f) { choose(f->articleChooseV, 7); }))
            << "将下面的内容翻译成意大利语:\nabc" << "translator" << "abc";

        QTest::newRow("festival") << "en" << make<QVFestivalViewController>() << text("中秋")
                                  << "根据节日名称或关键词，写一封节日祝福:中秋" + kEn << "holidaywishes" << "中秋";
        // The recipient goes only into the prompt; the subject is both the prompt's end and the
        // record's title.
        QTest::newRow("e-mail: the subject is the title")
            << "zh-Hans" << make<QVEmailViewController>() << on<QVEmailViewController>([](auto* f) {
                   f->titleTF->setText("王总");
                   f->themeInputTextV->setText("请假");
               })
            << "根据下面的主题，帮我写一封邮件，收件人是王总:请假" + kHans << "email" << "请假";
        // The default signs appear by name in the prompt, and the title is built from the "Man:"
        // and "Woman:" labels.
        QTest::newRow("signs, defaults") << "en" << make<QVMonstellationViewController>() << none
                                         << "Sagittarius男和Capricorn女的匹配解析" + kEn << "xingzuo"
                                         << "Man: Sagittarius Woman: Capricorn";
        // Choosing the same sign for both sides is accepted, and with zh-Hans both the names and
        // the title are in Chinese.
        QTest::newRow("signs, the same twice, in Chinese")
            << "zh-Hans" << make<QVMonstellationViewController>()
            << on<QVMonstellationViewController>([](auto* f) {
                   choose(f->maleChooseV, 2);
                   choose(f->femaleChooseV, 2);
               })
            << "狮子座男和狮子座女的匹配解析" + kHans << "xingzuo" << "男：狮子座 女：狮子座";
    }

    void prompts()
    {
        QFETCH(QString, language);
        QFETCH(Factory, make);
        QFETCH(Step, fill);
        QFETCH(QString, prompt);
        QFETCH(QString, key);
        QFETCH(QString, title);

        // A fresh world per row gives an empty history and the row's language; the server reset
        // clears the earlier row's recorded requests.
        FormWorld world(language);
        server.reset();
        server.setReply(kChatPath, answer(QStringLiteral("ok")));
        QVFormRoadViewController* form = make();
        QVERIFY(world.push(form));
        fill(form);
        form->createBtnClick();
        // busy is already set when createBtnClick returns, before any reply has arrived.
        QVERIFY(form->busy);
        // Waits until exactly one chat request has been made, carrying this row's prompt.
        QTRY_COMPARE_WITH_TIMEOUT(sentPrompts(server), QStringList{prompt}, waits::kReplyMs);
        QTRY_VERIFY_WITH_TIMEOUT(!form->busy, waits::kReplyMs);
        // The reply "ok" is filed as the content of one record, under the row's key and with the
        // row's title.
        QCOMPARE(history(key), QStringList{title + "|ok"});
        // Each row fetches the token exactly once.
        QCOMPARE(server.requests(kTokenPath).size(), 1);
    }

    // From the catalog: every tile opens a form titled as the tile, that generates, files the
    // answer under the tool's history key and pins and unpins the tool.
    void everyToolOfTheCatalog()
    {
        // zh-Hans gives all 18 tiles; with defaults reset, there is no pinned section in front of
        // the four table sections.
        FormWorld world(QStringLiteral("zh-Hans"));
        server.reset();
        server.setReply(kChatPath, answer(QStringLiteral("好")));
        auto* catalog = new QVCategoryViewController;
        world.navigation->pushViewController(catalog, false);
        QTRY_VERIFY(catalog->isAppeared());
        QStringList filed;
        int tools = 0;
        for (int section = 0; section < 4; ++section) {
            const QVariantList items = catalog->models[section].toMap()[QStringLiteral("category")].toList();
            for (int row = 0; row < items.size(); ++row) {
                const QString des = items[row].toMap()[QStringLiteral("des")].toString();
                // Each tile's name must map to a tool; a failure shows the name that found none.
                const QVToolItem* tool = toolForDes(des);
                QVERIFY2(tool, qPrintable(des));
                // Opens the tile through the catalog's own handler rather than by a touch.
                catalog->openCategoryItem(kit::IndexPath{section, row});
                auto* form = qobject_cast<QVFormRoadViewController*>(world.navigation->topViewController());
                QVERIFY2(form, qPrintable(des));
                QTRY_VERIFY(form->isAppeared());
                QCOMPARE(form->title(), des);
                form->createBtnClick();
                QTRY_VERIFY_WITH_TIMEOUT(!form->busy, waits::kReplyMs);
                // When the shown result is "好", the tool's history must hold exactly one record,
                // titled as emptyModel's title.
                QCOMPARE(history(tool->historyKey), QStringList{form->resultTextV->text() == QStringLiteral("好")
                                                                    ? form->emptyModel->title + QStringLiteral("|好")
                                                                    : QStringLiteral("failed")});
                // Menu item 0 toggles the pin; unpinning at once keeps the catalog's sections
                // unchanged, so the next index path still names the next tile.
                form->menuItemClick(0);
                QVERIFY2(kit::UserDefaults::standardUserDefaults().boolForKey(tool->pinFlag), qPrintable(des));
                form->menuItemClick(0); // and unpinned, so the next tile is where it was
                QVERIFY(!kit::UserDefaults::standardUserDefaults().boolForKey(tool->pinFlag));
                world.navigation->popViewControllerAnimated(false);
                ++tools;
            }
        }
        // 18 tools are visited, with one chat request each.
        QCOMPARE(tools, 18);
        QCOMPARE(server.requests(kChatPath).size(), 18);
    }

    // Every text the forms show or send is in the three tables; every picture they name exists.
    void textsAndPictures()
    {
        QStringList keys{"allCreateBtnTitle", "allCreatingBtnTitle", "useLanguageReply", "inputContentPlease",
                         "inputWritingTitlePlease", "inputRecipientPlease", "inputSubjectPlease", "cleanBtnImage",
                         "createResultFailed", "chatLanguageCopied", "chatNetLost"};
        // Per-tool keys are built as prefix plus ending, e.g. "lunwen" + "Title" gives
        // "lunwenTitle": 15 prefixes times 4 endings make 60 keys.
        for (const char* prefix : {"normalWriting", "lunwen", "zongjie", "shige", "replyleader", "titlegenerate", "dream",
                                   "jieyou", "taluopai", "kuazan", "storyCreate", "dailyreport", "xinqing",
                                   "pengyouquan", "translator"})
            for (const char* end : {"Image", "Title", "Input", "Place"})
                keys << QString::fromLatin1(prefix) + QString::fromLatin1(end);
        keys << QStringList{"storyCreateLength", "dailyreportTypeTitle", "dailyreportTypeWeek", "dailyreportTypeDay",
                            "xinqingLength", "pengyouquanLength", "articleWritingShort", "articleWritingMiddle",
                            "articleWritingLong", "articleWritingImage", "articleWritingTitle", "articleWritingPlace",
                            "articleWritingInput", "articleWritingTypeTitle", "articleWritingTypeTalk",
                            "articleWritingTypeDes", "articleWritingTypeLyrical", "articleWritingTypeIllustrate",
                            "articleWritingTypeNarrative", "articleWritingSchoolTitle", "articleWritingSchoolPrimary",
                            "articleWritingSchoolJunior", "articleWritingSchoolHigh", "articleWritingLength",
                            "translatorLanguageTitle", "translatorLanguageEn", "translatorLanguageCh",
                            "translatorLanguageJa", "translatorLanguageKo", "translatorLanguageFr",
                            "translatorLanguageTh", "translatorLanguageSpa", "translatorLanguageIt", "festivalImage",
                            "festivalTitle", "festivalPlace", "festivalInput", "emaileImage", "emaileTitle",
                            "emaileRecipientPlace", "emaileRecipientInput", "emaileTheme", "emaileInput",
                            "emailePlace", "xingzuoImage", "xingzuoTitle", "xingzuoMaleTitle", "xingzuoFemaleTitle",
                            "xingzuoSaveMaleTitle", "xingzuoSaveFemaleTitle", "xingzuoSagittarius",
                            "xingzuoCapricorn", "xingzuoLeo", "xingzuoVirgo", "xingzuoscorpio", "xingzuoGemini",
                            "xingzuoLibra", "xingzuoPisces", "xingzuoAquarius", "xingzuoAries", "xingzuoCancer",
                            "xingzuoTaurus"};
        QStringList missing;
        for (const QString& language : {QStringLiteral("zh-Hans"), QStringLiteral("zh-Hant"), QStringLiteral("en")}) {
            // A world per language makes localizedString read that language's table.
            FormWorld world(language);
            for (const QString& key : keys) {
                const QString text = localizedString(key);
                // A text equal to its own key counts as missing, and an "Image" key must name a
                // file that the main bundle has.
                if (text.isEmpty() || text == key)
                    missing << language + ":" + key;
                else if (key.endsWith(QLatin1String("Image")) && kit::Bundle::mainBundle().imagePath(text).isEmpty())
                    missing << language + ":" + key + " names no picture " + text;
            }
        }
        // Every gap in all three languages is reported in one message.
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(u' ')));
    }

    // Tarot has texts but no prompt, history or tool: its generate sends nothing.
    void tarotSendsNothing()
    {
        FormWorld world;
        server.reset();
        auto* form = new QVNormalContentViewController;
        // The type whose texts are the taluopai keys checked below.
        form->type = 8;
        QVERIFY(world.push(form));
        QCOMPARE(form->inputTextV->text(), localizedString(QStringLiteral("taluopaiInput")));
        QCOMPARE(form->titleL->text(), localizedString(QStringLiteral("taluopaiTitle")));
        form->createBtnClick();
        // busy stays false and no token is asked for, so nothing reaches the server.
        QVERIFY(!form->busy);
        QVERIFY(server.requests(kTokenPath).isEmpty());
        // Neither menu item pushes a screen: the form stays on top.
        form->menuItemClick(0);
        form->menuItemClick(1);
        QCOMPARE(world.navigation->topViewController(), form);
    }

private:
    // Started in initTestCase and pointed to by the services for every test of the case.
    devserver::DevServer server;
};

QTEST_MAIN(TestFormPrompts)
#include "tst_formprompts.moc"
