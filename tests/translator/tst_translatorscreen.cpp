#include "TranslatorFixture.h"

#include "support/AnimationsOn.h"
#include "support/Drawn.h"
#include "support/TableTouch.h"
#include "support/Keys.h"
#include "support/Touch.h"
#include "support/WaitBounds.h"
#include "support/Windows.h"
#include "translator/QVLanguagesViewController.h"
#include "translator/QVTranslatorTableViewCell.h"

#include "services/QVToast.h"

#include "kit/media/AudioSession.h"
#include "kit/text/Font.h"
#include "kit/ui/Keyboard.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationBar.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/ProgressOverlay.h"

#include <QClipboard>
#include <QJsonObject>

using namespace translatortest;

class TestTranslatorScreen : public QObject, private Fixture {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(startAll()); }
    void cleanupTestCase() { stopAll(); }
    void init() { freshCase(); }
    void cleanup() { endCase(); }

    // A first start shows the welcome pair, stores it at once and hides the clear button; the
    // screen's frames are those of a full-screen root with room for a tab bar below.
    void firstStart()
    {
        QCOMPARE(stored(), QStringList{"none"});
        open();
        QCOMPARE(rows(), welcome());
        QCOMPARE(stored(), welcome());
        QVERIFY(screen->rightButton->isViewHidden());
        QCOMPARE(screen->chatModels.back()->languageApple, QString());
        QCOMPARE(screen->languageV->frame(), (kit::Rect{0, 88, 375, 56}));
        QCOMPARE(screen->languageCNBtn->frame(), (kit::Rect{20, 6, 135.5, 44}));
        QCOMPARE(screen->languageBtn->frame(), (kit::Rect{175.5, 16, 24, 24}));
        QCOMPARE(screen->languageENBtn->frame(), (kit::Rect{219.5, 6, 135.5, 44}));
        QCOMPARE(screen->chatTabV->frame(), (kit::Rect{0, 144, 375, 812 - 88 - 50 - 83 - 56}));
        QCOMPARE(screen->chatV->frame(), (kit::Rect{0, 812 - 50 - 83, 375, 50}));
        QCOMPARE(screen->stopButton->frame(), (kit::Rect{121.5, 812 - 50 - 83 - 64, 132, 42}));
    }

    // The clear button shows for three stored rows or more; a clear keeps the first two rows
    // (or the only one) and stores them.
    void storedConversationAndClear_data()
    {
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<bool>("clearShown");
        QTest::addColumn<QStringList>("afterClear");
        QTest::newRow("two rows") << QStringList{"q:a", "a:b"} << false << QStringList{"q:a", "a:b"};
        QTest::newRow("five rows") << QStringList{"q:a", "a:b", "q:c", "w:", "a!:d"} << true << QStringList{"q:a", "a:b"};
        QTest::newRow("one row") << QStringList{"q:a"} << false << QStringList{"q:a"};
    }
    void storedConversationAndClear()
    {
        QFETCH(QStringList, stored);
        QFETCH(bool, clearShown);
        QFETCH(QStringList, afterClear);
        QVSaveReadLanguageTool::saveModels(chatrecords::make(stored));
        open();
        QTRY_COMPARE_WITH_TIMEOUT(rows(), stored, waits::kLoadMs);
        QTRY_VERIFY_WITH_TIMEOUT(screen->rightButton->isUserInteractionEnabled(), waits::kLoadMs);
        QCOMPARE(!screen->rightButton->isViewHidden(), clearShown);
        screen->clearClick();
        QCOMPARE(rows(), afterClear);
        QVERIFY(screen->rightButton->isViewHidden());
        QCOMPARE(translatortest::stored(), afterClear);
        reopen();
        QTRY_COMPARE_WITH_TIMEOUT(rows(), afterClear, waits::kLoadMs);
    }

    // A damaged file reads as no conversation: the welcome pair replaces it.
    void damagedStore()
    {
        QDir().mkpath(home->path() + "/Documents");
        QFile file(home->path() + "/Documents/language.plist");
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("bplist00 not really");
        file.close();
        open();
        QCOMPARE(rows(), welcome());
        QCOMPARE(stored(), welcome());
    }

    // Row geometry on a 375-point screen: text wraps at 265 points; questions on the right with
    // the copy button at their left; answers on the left with copy at their right and the
    // read-aloud button under them; a stopped answer is 32 points taller.
    void rowGeometry_data()
    {
        QTest::addColumn<QString>("row");
        QTest::newRow("question") << "q:Where is the station?";
        QTest::newRow("answer") << "a:Où est la gare ?";
        QTest::newRow("stopped answer") << "a!:Où est";
        QTest::newRow("long answer") << "a:" + QString("lorem ipsum dolor ").repeated(20);
    }
    void rowGeometry()
    {
        QFETCH(QString, row);
        const auto record = chatrecords::make({row}).front();
        QVLanguageFrameModel frame;
        frame.setChatModel(record);
        const kit::Size text = kit::Font::systemFont(14).boundingRect(record->content, {265, kit::Font::kUnlimited}).size();
        QVERIFY(text.width <= 265);
        const kit::Rect bubble = frame.contentRect();
        QCOMPARE(bubble.width, std::max(text.width + 20, record->stop ? 21 + 120.0 : 0.0));
        QCOMPARE(bubble.height, text.height + 20 + (record->stop ? 32 : 0));
        QCOMPARE(bubble.y, 10.0);
        if (record->type == 0) {
            QCOMPARE(bubble.x, 375 - 20 - bubble.width);
            QCOMPARE(frame.copyPoint(), (kit::Point{bubble.x - 28, bubble.maxY() - 28}));
            QCOMPARE(frame.cellRowHeight(), bubble.maxY() + 10);
        } else {
            QCOMPARE(bubble.x, 20.0);
            QCOMPARE(frame.copyPoint(), (kit::Point{bubble.maxX() + 8, bubble.maxY() - 28}));
            QCOMPARE(frame.cellRowHeight(), bubble.maxY() + 10 + 36);
        }
        QCOMPARE(frame.voicePoint(), (kit::Point{bubble.x, bubble.maxY() + 6}));
        const kit::Rect notice = record->stop ? kit::Rect{21, text.height + 24, 120, 18} : kit::Rect{};
        QCOMPARE(frame.stopRect(), notice);
        // Setting no record keeps the geometry.
        frame.setChatModel(nullptr);
        QCOMPARE(frame.contentRect(), bubble);
    }

    // The table: rows of the conversation, a 64-point blank row, a 1-point section; waiting rows
    // are 66 points; an answer shows copy and read-aloud, a question copy only, the failure text
    // neither.
    void tableRows()
    {
        QVSaveReadLanguageTool::saveModels(
            chatrecords::make({"q:hello", "a:bonjour", "q:again", "w:", "a:" + failureText(), "q:x", "a!:y"}));
        open();
        QTRY_COMPARE_WITH_TIMEOUT(rows().size(), 7, waits::kLoadMs);
        kit::TableView* table = screen->chatTabV;
        QCOMPARE(table->numberOfSections(), 2);
        QCOMPARE(table->numberOfRowsInSection(0), 8);
        QCOMPARE(table->numberOfRowsInSection(1), 1);
        QCOMPARE(table->rectForRowAtIndexPath(kit::IndexPath::forRow(3, 0)).height, 66.0);
        QCOMPARE(table->rectForRowAtIndexPath(kit::IndexPath::forRow(7, 0)).height, 64.0);
        QCOMPARE(table->rectForRowAtIndexPath(kit::IndexPath::forRow(0, 1)).height, 1.0);
        QCOMPARE(table->rectForRowAtIndexPath(kit::IndexPath::forRow(1, 0)).height,
                 screen->sendFrameModels[1]->cellRowHeight());
        table->scrollToRowAtIndexPath(kit::IndexPath::forRow(0, 0), kit::TableView::ScrollPosition::Top, false);
        const auto cellAt = [table](int row) {
            return qobject_cast<QVTranslatorTableViewCell*>(table->cellForRowAtIndexPath(kit::IndexPath::forRow(row, 0)));
        };
        QTRY_VERIFY(cellAt(0) && cellAt(1));
        QVERIFY(cellAt(0)->copyButton->isVisibleTo(cellAt(0)) && !cellAt(0)->voiceButton->isVisibleTo(cellAt(0)));
        QVERIFY(cellAt(1)->copyButton->isVisibleTo(cellAt(1)) && cellAt(1)->voiceButton->isVisibleTo(cellAt(1)));
        table->scrollToRowAtIndexPath(kit::IndexPath::forRow(4, 0), kit::TableView::ScrollPosition::Top, false);
        QTRY_VERIFY(cellAt(4));
        QVERIFY(!cellAt(4)->copyButton->isVisibleTo(cellAt(4)) && !cellAt(4)->voiceButton->isVisibleTo(cellAt(4)));
        QVERIFY(cellAt(4)->contentButton->isVisibleTo(cellAt(4)));

        // Copy puts the row's text on the clipboard and says so.
        touch::tap(cellAt(4)->contentButton, QPoint(5, 5)); // a tap on a bubble only ends editing
        table->scrollToRowAtIndexPath(kit::IndexPath::forRow(0, 0), kit::TableView::ScrollPosition::Top, false);
        QTRY_VERIFY(cellAt(1));
        touch::tap(cellAt(1)->copyButton, QPoint(10, 10));
        QCOMPARE(QGuiApplication::clipboard()->text(), QString("bonjour"));
        QTRY_VERIFY(currentOverlay());
        QCOMPARE(currentOverlay()->label()->text(), L("chatLanguageCopied"));
    }

    // One streamed piece of a million lines (taller than a widget can be, in fewer characters
    // than an answer may hold) leaves the conversation drawn: the answer ends cut above its copy
    // and read-aloud icons.
    void tallStreamedAnswer()
    {
        kit::Keychain::setPassword(QStringLiteral("user-1"), QVUserInfo::keychainService(), QStringLiteral("userUUID"));
        const QString tall = QLatin1Char('x') + QString(1'040'000, u'\n') + QLatin1Char('x');
        server.setReply(kStreamPath, events({tall}));
        open();
        ask(QStringLiteral("tall"));
        QTRY_VERIFY_WITH_TIMEOUT(idle() && screen->sendFrameModels.back()->text().size() == tall.size(), waits::bound(10000));
        const int row = int(screen->sendFrameModels.size()) - 1;
        kit::TableView* table = screen->chatTabV;
        QTRY_VERIFY(qobject_cast<QVTranslatorTableViewCell*>(table->cellForRowAtIndexPath(kit::IndexPath::forRow(row, 0))));
        auto* cell = qobject_cast<QVTranslatorTableViewCell*>(table->cellForRowAtIndexPath(kit::IndexPath::forRow(row, 0)));
        saveSnapshot(window.get(), QStringLiteral("translator-tall-answer"));
        for (const QWidget* icon : {static_cast<QWidget*>(cell->copyButton), static_cast<QWidget*>(cell->voiceButton)})
            QTRY_VERIFY(drawnIn(window->grab().toImage(), {icon->mapTo(window.get(), QPoint(0, 0)), icon->size()}));
    }

    // A short answer stopped by the stop button: its bubble holds the whole notice, which is not
    // cut short, and the copy button stays clear of it.
    void stoppedNoticeWhole()
    {
        kit::Keychain::setPassword(QStringLiteral("user-1"), QVUserInfo::keychainService(), QStringLiteral("userUUID"));
        server.setReply(kStreamPath, events({"Hi"}, true));
        open();
        ask(QStringLiteral("hello"));
        QTRY_COMPARE_WITH_TIMEOUT(rows().last(), QString("a:Hi"), waits::kSaveMs);
        touch::tap(screen->stopButton, QPoint(66, 21));
        QCOMPARE(rows().last(), QString("a!:Hi"));
        QTRY_VERIFY(screen->stopButton->isViewHidden());
        kit::TableView* table = screen->chatTabV;
        const int row = int(screen->sendFrameModels.size()) - 1;
        QTRY_VERIFY(qobject_cast<QVTranslatorTableViewCell*>(table->cellForRowAtIndexPath(kit::IndexPath::forRow(row, 0))));
        auto* cell = qobject_cast<QVTranslatorTableViewCell*>(table->cellForRowAtIndexPath(kit::IndexPath::forRow(row, 0)));
        QVERIFY(cell->stopLabel->isVisibleTo(cell));
        QCOMPARE(cell->stopLabel->text(), L("chatStopedReply"));
        const double noticeWidth = cell->stopLabel->font().boundingRect(cell->stopLabel->text(), {1000, 100}).width;
        QVERIFY(noticeWidth <= cell->stopLabel->frame().width);
        QVERIFY(cell->stopLabel->frame().x + noticeWidth <= cell->contentButton->frame().maxX() - 10);
        QVERIFY(cell->copyButton->frame().x >= cell->contentButton->frame().maxX());
        saveSnapshot(window.get(), QStringLiteral("translator-stopped"));
    }

    // The input grows with its text from 44 to 80 points and goes back to one line on a send.
    void inputBarGrowsAndShrinks()
    {
        server.setReply(kStreamPath, events({"ok", "[DONE]"}));
        open();
        const double tableHeight = screen->chatTabV->frame().height;
        QTest::keyClicks(input(), QString("a long line of text ").repeated(12));
        QTRY_COMPARE(screen->chatTextV->frame().height, 80.0);
        QCOMPARE(screen->chatV->frame().height, 86.0);
        QCOMPARE(screen->chatTabV->frame().height, tableHeight - 36);
        QCOMPARE(screen->chatV->frame().y, screen->chatTabV->frame().maxY());
        QCOMPARE(screen->stopButton->frame().y, screen->chatV->frame().y - 64);
        QVERIFY(!screen->chatLabel->isVisibleTo(screen->chatV));
        QTest::keyClick(input(), Qt::Key_Return);
        QCOMPARE(screen->chatTextV->frame().height, 44.0);
        QCOMPARE(screen->chatV->frame().height, 50.0);
        QCOMPARE(screen->chatTabV->frame().height, tableHeight);
        QVERIFY(screen->chatLabel->isVisibleTo(screen->chatV));
        QTRY_VERIFY(idle());
    }

    // The keyboard lifts the bar at once; its hiding puts it back.
    void keyboard()
    {
        open();
        const kit::Rect table = screen->chatTabV->frame();
        kit::Keyboard::post(kit::Keyboard::willShowNotification, {0, 812 - 300, 375, 300});
        QCOMPARE(screen->chatTabV->frame().height, 812 - 88 - 56 - 50 - 300.0);
        QCOMPARE(screen->chatV->frame().y, screen->chatTabV->frame().maxY());
        QCOMPARE(screen->stopButton->frame().y, screen->chatV->frame().y - 64);
        kit::Keyboard::post(kit::Keyboard::willHideNotification, {0, 812, 375, 300});
        QCOMPARE(screen->chatTabV->frame(), table);
    }

    // The pair the screen starts with follows the interface language; so does the recogniser.
    void startPair_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("sourceKey");
        QTest::addColumn<QString>("targetKey");
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("play");
        QTest::addColumn<QString>("recogniser");
        QTest::newRow("en") << "en" << "translatorLanguageEn" << "translatorLanguageCh" << "中文" << "zh-CN" << "en-US";
        QTest::newRow("zh-Hans") << "zh-Hans" << "translatorLanguageCh" << "translatorLanguageEn" << "英语" << "en-US" << "zh-CN";
        QTest::newRow("zh-Hant") << "zh-Hant" << "translatorLanguageCh" << "translatorLanguageEn" << "英语" << "en-US" << "zh-HK";
        QTest::newRow("ko") << "ko" << "translatorLanguageKo" << "translatorLanguageEn" << "英语" << "en-US" << "ko-KR";
        QTest::newRow("ja") << "ja" << "translatorLanguageJa" << "translatorLanguageEn" << "英语" << "en-US" << "ja-JP";
    }
    void startPair()
    {
        QFETCH(QString, language);
        QFETCH(QString, sourceKey);
        QFETCH(QString, targetKey);
        QFETCH(QString, lang);
        QFETCH(QString, play);
        QFETCH(QString, recogniser);
        freshCase(language);
        open();
        QCOMPARE(screen->languageCNBtn->currentTitle(), localizedString(sourceKey));
        QCOMPARE(screen->languageENBtn->currentTitle(), localizedString(targetKey));
        QCOMPARE(screen->languageStr_zh, lang);
        QCOMPARE(screen->languagePlay, play);
        QCOMPARE(screen->recognizerLocale(), recogniser);
        QCOMPARE(kit::AudioSession::sharedInstance().category(), kit::AudioSession::Category::PlayAndRecord);
        // The picker lists mark Chinese (source) and English (target) whatever the pair.
        QVERIFY(screen->languageCNModels[1]->isLanguage && screen->languageENModels[0]->isLanguage);
        QCOMPARE(std::count_if(screen->languageCNModels.begin(), screen->languageCNModels.end(),
                               [](const auto& m) { return m->isLanguage; }), 1);
        if (language.startsWith(QLatin1String("zh")) || language == QLatin1String("en"))
            saveSnapshot(window.get(), "translator-" + language);
    }

    // Picking a target sends its Chinese name and reads answers in its locale; picking a source
    // changes the recogniser only; the other side's language is refused with a toast.
    void picker()
    {
        server.setReply(kStreamPath, events({"hola", "[DONE]"}));
        open();
        QVLanguagesViewController* target = openPicker(screen->languageENBtn);
        QCOMPARE(target->title(), L("chatLanguages"));
        QCOMPARE(target->chatTabV->numberOfRowsInSection(0), 8);
        QCOMPARE(target->chatTabV->rectForRowAtIndexPath(kit::IndexPath::forRow(0, 0)).height, 60.0);
        saveSnapshot(window.get(), QStringLiteral("translator-picker"));
        tapTableRow(target->chatTabV, 0); // English is the source
        QTRY_VERIFY(currentOverlay());
        QCOMPARE(currentOverlay()->label()->text(), L("chatLanguagesDes"));
        QVERIFY(screen->presentedViewController());
        QTRY_VERIFY(!currentOverlay()); // the toast takes every touch while it shows
        tapTableRow(target->chatTabV, 6); // Spanish
        QTRY_VERIFY(!screen->presentedViewController());
        QCOMPARE(screen->languageENBtn->currentTitle(), L("translatorLanguageSpa"));
        QCOMPARE(screen->languageStr_zh, QString("西班牙语"));
        QCOMPARE(screen->languagePlay, QString("es-ES"));
        QVERIFY(screen->languageENModels[6]->isLanguage && !screen->languageENModels[0]->isLanguage);

        QVLanguagesViewController* source = openPicker(screen->languageCNBtn);
        tapTableRow(source->chatTabV, 6); // Spanish is now the target
        QTRY_VERIFY(currentOverlay());
        QCOMPARE(currentOverlay()->label()->text(), L("chatLanguagesEnDes"));
        QTRY_VERIFY(!currentOverlay());
        tapTableRow(source->chatTabV, 2); // Japanese
        QTRY_VERIFY(!screen->presentedViewController());
        QCOMPARE(screen->recognizerLocale(), QString("ja-JP"));
        QCOMPARE(screen->languageStr_zh, QString("西班牙语"));

        // Closing without a pick changes nothing.
        QVLanguagesViewController* again = openPicker(screen->languageCNBtn);
        QVERIFY(again->models[2]->isLanguage);
        again->leftBarButtonItemClick();
        QTRY_VERIFY(!screen->presentedViewController());
        QCOMPARE(screen->languageCNBtn->currentTitle(), L("translatorLanguageJa"));

        ask(QStringLiteral("hello"));
        QTRY_VERIFY_WITH_TIMEOUT(idle(), waits::kSaveMs);
        QCOMPARE(server.requests(kStreamPath).last().json.toObject().value("lang").toString(), QString("西班牙语"));
        QCOMPARE(screen->chatModels.back()->languageApple, QString("es-ES"));
    }

    // A swap exchanges the titles, the marks, the recogniser and what is sent; two swaps give
    // the pair back, with the recogniser from the table.
    void swap()
    {
        freshCase(QStringLiteral("zh-Hant"));
        open();
        touch::tap(screen->languageBtn, QPoint(12, 12));
        QCOMPARE(screen->languageCNBtn->currentTitle(), L("translatorLanguageEn"));
        QCOMPARE(screen->languageENBtn->currentTitle(), L("translatorLanguageCh"));
        QCOMPARE(screen->recognizerLocale(), QString("en-US"));
        QCOMPARE(screen->languageStr_zh, QString("中文"));
        QCOMPARE(screen->languagePlay, QString("zh-CN"));
        QVERIFY(screen->languageCNModels[0]->isLanguage && !screen->languageCNModels[1]->isLanguage);
        QVERIFY(screen->languageENModels[1]->isLanguage && !screen->languageENModels[0]->isLanguage);
        touch::tap(screen->languageBtn, QPoint(12, 12));
        QCOMPARE(screen->languageCNBtn->currentTitle(), L("translatorLanguageCh"));
        QCOMPARE(screen->recognizerLocale(), QString("zh-CN"));
        QCOMPARE(screen->languageStr_zh, QString("英语"));
    }

    // A person's road: a click into the input, typed words, Return, the answer streamed in from
    // the service; the pair swapped with its button; the picker opened from a language, a
    // language chosen by a tap, and the picker closed again with its close button.
    void personPath()
    {
        const AnimationsOn animations;
        open();
        QVERIFY(keys::clickAndType(screen->chatTextV, QStringLiteral("good morning")));
        QCOMPARE(screen->chatTextV->text(), QStringLiteral("good morning"));
        keys::press(window.get(), Qt::Key_Return);
        QCOMPARE(screen->chatTextV->text(), QString());
        QTRY_VERIFY_WITH_TIMEOUT(idle() && rows().size() == 4, waits::bound(10000));
        const QStringList asked{"q:good morning", "a:[" + screen->languageStr_zh + "] good morning"};
        QCOMPARE(rows(), welcome() + asked);
        saveSnapshot(window.get(), QStringLiteral("translator-person-answered"));

        const QString source = screen->languageCNBtn->currentTitle();
        const QString target = screen->languageENBtn->currentTitle();
        touch::tap(screen->languageBtn, screen->languageBtn->rect().center());
        QCOMPARE(screen->languageCNBtn->currentTitle(), target);
        QCOMPARE(screen->languageENBtn->currentTitle(), source);
        touch::tap(screen->languageBtn, screen->languageBtn->rect().center());
        QCOMPARE(screen->languageENBtn->currentTitle(), target);

        QPointer<QVLanguagesViewController> picker = openPicker(screen->languageENBtn);
        saveSnapshot(window.get(), QStringLiteral("translator-person-picker"));
        tapTableRow(picker->chatTabV, 2); // Japanese
        QTRY_VERIFY(!screen->presentedViewController());
        QTRY_VERIFY(!picker); // slid away
        QCOMPARE(screen->languageENBtn->currentTitle(), L("translatorLanguageJa"));

        picker = openPicker(screen->languageCNBtn);
        auto* navigation = qobject_cast<kit::NavigationController*>(screen->presentedViewController());
        kit::Button* close = navigation->navigationBar()->leftButton();
        QVERIFY(close && close->isVisible());
        touch::tap(close, close->rect().center());
        QTRY_VERIFY(!screen->presentedViewController());
        QCOMPARE(screen->languageCNBtn->currentTitle(), source);
        QCOMPARE(strayWindows(), QStringList());
    }

private:
    QVLanguagesViewController* openPicker(kit::Button* button)
    {
        touch::tap(button, button->rect().center());
        [&] { QTRY_VERIFY(screen->presentedViewController()); }();
        auto* navigation = qobject_cast<kit::NavigationController*>(screen->presentedViewController());
        auto* picker = navigation ? qobject_cast<QVLanguagesViewController*>(navigation->topViewController()) : nullptr;
        [&] { QTRY_VERIFY(picker && picker->isAppeared()); }();
        return picker;
    }
};

QTEST_MAIN(TestTranslatorScreen)
#include "tst_translatorscreen.moc"
