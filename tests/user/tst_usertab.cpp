/*
 * Tests the user tab: a QVUserViewController inside a QVNavigationController in a window, run
 * against a local dev server that records requests and serves scripted replies. Each test gets a
 * fresh English temporary home, a reset server, and a URL handler that records URLs instead of
 * opening them. Tests seed the stored identifier and kind, show the tab, then check the requests
 * sent and the values stored. They also check what each row pushes or presents and how the
 * pasteboard, overlays, footer and localized titles behave. Cleanup waits until no registration is
 * in flight before dropping the handler, the file-dialog backend and the home.
 */
#include "app/QVNavigationController.h"
#include "services/QVLocalization.h"
#include "services/QVToast.h"
#include "services/QVUserInfo.h"
#include "support/AnimationsOn.h"
#include "support/ServiceSettings.h"
#include "support/Snapshot.h"
#include "support/TableTouch.h"
#include "support/TempHome.h"
#include "support/Touch.h"
#include "support/UserRecord.h"
#include "support/WaitBounds.h"
#include "support/Windows.h"
#include "tools/devserver/DevServer.h"
#include "user/QVAboutAPPViewController.h"
#include "user/QVFeedbackViewController.h"
#include "user/QVUserFooterView.h"
#include "user/QVUserHeaderView.h"
#include "user/QVUserTableViewCell.h"
#include "user/QVUserViewController.h"

#include "kit/core/UserDefaults.h"
#include "kit/security/Keychain.h"
#include "kit/testing/ScriptedFileDialog.h"
#include "kit/ui/ActivityViewController.h"
#include "kit/ui/AlertController.h"
#include "kit/ui/Application.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationBar.h"
#include "kit/ui/Pasteboard.h"
#include "kit/ui/ProgressOverlay.h"
#include "kit/ui/TableView.h"
#include "kit/ui/Window.h"

#include <QtTest>
#include <memory>

namespace {

// Keys under which the user identifier and the user kind are written by store and read back by
// stored; tests seed them before showing the tab and check them afterwards.
const auto kUserUUID = QStringLiteral("userUUID");
const auto kUserType = QStringLiteral("userType");

using userrecord::store;
using userrecord::stored;

// The user tab inside the application's navigation controller, in a window.
struct UserTab {
    // Making the window key and visible gives the user screen its first showing, which is what
    // starts the registration check in the tests below.
    UserTab()
    {
        user = new QVUserViewController;
        navigation = new QVNavigationController(user);
        window.setRootViewController(navigation);
        window.makeKeyAndVisible();
    }
    // Only the navigation controller is deleted here; the window is a member, so it is destroyed
    // after this body runs.
    ~UserTab() { delete navigation; }

    // Coming back from a pushed screen shows the tab again.
    void showAgain()
    {
        // Pushing and popping a plain controller without animation makes the user screen disappear
        // and appear again, so its on-show check runs once more.
        navigation->pushViewController(new kit::ViewController, false);
        navigation->popViewControllerAnimated(false);
    }
    void tapRow(int row) { tapTableRow(user->tableV, row); }
    void tapButton(kit::Button* button)
    {
        QVERIFY(button);
        // Taps the button's centre, in the button's own coordinates taken from its frame size.
        touch::tap(button, QPoint(int(button->frame().width / 2), int(button->frame().height / 2)));
    }
    // On a pushed page the navigation bar's left button is its back button, as personPath uses it.
    void tapBack() { tapButton(navigation->navigationBar()->leftButton()); }
    // Finds a child of the given type anywhere under the window; a null result means no such alert
    // or sheet is showing.
    template <class T> T* presented() const { return window.findChild<T*>(); }

    kit::Window window;
    QVUserViewController* user = nullptr;
    QVNavigationController* navigation = nullptr;
};

// Stands in for the footer's owner and keeps every button handed to footerButtonClick, in tap
// order.
class RecordingDelegate final : public QObject, public QVUserFooterViewDelegate {
public:
    void footerButtonClick(kit::Button* button) override { taps << button; }
    QList<kit::Button*> taps;
};

} // namespace

class UserTabTest final : public QObject {
    Q_OBJECT

private slots:
    // The server is started once for the whole run and the app's services are pointed at it;
    // animations start off so pushes and presentations finish without waiting.
    void initTestCase()
    {
        QVERIFY(server.start());
        pointServicesAt(server);
        kit::View::setAnimationsEnabled(false);
    }
    void init()
    {
        // A fresh home per test keeps stored records and defaults from leaking between tests.
        home = TempHome::withLanguage(QStringLiteral("en"));
        // Clearing the server lets tests compare its request list against exact expected paths.
        server.reset();
        opened.clear();
        // Returning true reports the URL as handled while only recording it, so tests can assert
        // on opened.
        kit::Application::setUrlHandler([this](const QUrl& url) {
            opened << url;
            return true;
        });
    }
    void cleanup()
    {
        // A registration started by the tab may still be waiting for its reply; waiting here keeps
        // that reply from being stored after the home is dropped.
        QTRY_VERIFY_WITH_TIMEOUT(!QVUserInfo::isRegistering(), waits::kReplyMs);
        kit::Application::setUrlHandler({});
        kit::FileDialog::setBackend(nullptr);
        home.reset();
    }

    void checkOnEveryShowing_data();
    void checkOnEveryShowing();
    void failedRegistrationRetriesOnTheNextShowing();
    void userNumberReadOnceAndCopiedBare_data();
    void userNumberReadOnceAndCopiedBare();
    void reviewOpensTheStorePage_data();
    void reviewOpensTheStorePage();
    void rowsPushTheirScreens_data();
    void rowsPushTheirScreens();
    void serviceAlertCopiesTheContact_data();
    void serviceAlertCopiesTheContact();
    void shareSheetOffersTheItemsInOrder_data();
    void shareSheetOffersTheItemsInOrder();
    void clearCacheTouchesNothing();
    void footerReportsTheTappedButton();
    void tabInEachLanguage_data();
    void tabInEachLanguage();
    void personPath();

private:
    devserver::DevServer server;
    std::unique_ptr<TempHome> home;
    QList<QUrl> opened;
};

// Columns: the identifier and kind stored before showing (an invalid QVariant for none), the
// scripted /index.php reply, the exact request paths expected, the phone expected in the
// registration body, and the kind stored at the end.
void UserTabTest::checkOnEveryShowing_data()
{
    QTest::addColumn<QVariant>("identifier");
    QTest::addColumn<QVariant>("kind");
    QTest::addColumn<QByteArray>("lookupReply");
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<QString>("phone"); // of the migration registration
    QTest::addColumn<QString>("storedKind");
    // With no identifier a new user is registered and the kind becomes newUser21.
    QTest::newRow("no identifier") << QVariant() << QVariant() << QByteArray() << QStringList{"/api/insertUser"}
                                   << QString() << "newUser21";
    // An identifier with the current kind sends nothing.
    QTest::newRow("registered") << QVariant("57") << QVariant("newUser21") << QByteArray() << QStringList{}
                                << QString() << "newUser21";
    // An identifier with no kind also sends nothing, and no kind gets stored, so the stored value
    // reads as empty.
    QTest::newRow("identifier without kind") << QVariant("57") << QVariant() << QByteArray() << QStringList{}
                                             << QString() << QString();
    // An identifier with kind newUser17 is looked up first, then registered again with the phone
    // from the lookup's data.
    QTest::newRow("older account") << QVariant("900") << QVariant("newUser17")
                                   << QByteArray(R"({"code":200,"data":{"phone":"13800000000"}})")
                                   << QStringList{"/index.php", "/api/insertUser"} << "13800000000" << "newUser21";
    // A code of 200 with no data still registers, with an empty phone string.
    QTest::newRow("older account, no data") << QVariant("900") << QVariant("newUser17") << QByteArray(R"({"code":200})")
                                            << QStringList{"/index.php", "/api/insertUser"} << "" << "newUser21";
    // A lookup that is not code 200 stops the chain: no registration, and the old kind stays.
    QTest::newRow("older account, code 500") << QVariant("900") << QVariant("newUser17") << QByteArray(R"({"code":500})")
                                             << QStringList{"/index.php"} << QString() << "newUser17";
    // A reply with no code behaves like a failed lookup.
    QTest::newRow("older account, no code") << QVariant("900") << QVariant("newUser17") << QByteArray(R"({})")
                                            << QStringList{"/index.php"} << QString() << "newUser17";
}

// Three quick showings start one chain: the process has one registration in flight at a time.
void UserTabTest::checkOnEveryShowing()
{
    QFETCH(QVariant, identifier);
    QFETCH(QVariant, kind);
    QFETCH(QByteArray, lookupReply);
    QFETCH(QStringList, paths);
    QFETCH(QString, phone);
    QFETCH(QString, storedKind);
    store(kUserUUID, identifier);
    store(kUserType, kind);
    if (!lookupReply.isEmpty())
        server.setReply(QStringLiteral("/index.php"), {200, lookupReply});
    // Delaying the registration reply by 150 ms keeps it in flight while the two later showings
    // happen, so they must not start their own chains.
    devserver::Reply slow{200, QByteArray(R"({"code":200,"data":{"id":8}})")};
    slow.delayMs = 150;
    server.setReply(QStringLiteral("/api/insertUser"), slow);

    UserTab tab;
    QTRY_VERIFY(tab.user->isAppeared());
    tab.showAgain();
    tab.showAgain();
    QTRY_VERIFY_WITH_TIMEOUT(!QVUserInfo::isRegistering(), waits::kReplyMs);
    QStringList sent;
    for (const auto& request : server.requests())
        sent << request.path;
    QCOMPARE(sent, paths);
    // Two requests mean a migration: the last one's JSON body must carry the app id, the old
    // identifier 900 and the looked-up phone.
    if (paths.size() == 2) {
        const QJsonObject body = server.requests().last().json.toObject();
        QCOMPARE(body, (QJsonObject{{"app_id", "1875320964"}, {"old_uid", "900"}, {"phone", phone}}));
    }
    // The numeric id 8 in the reply is stored as the text "8".
    if (paths.contains(QStringLiteral("/api/insertUser")))
        QCOMPARE(stored(kUserUUID), QStringLiteral("8"));
    // value_or maps no stored kind to an empty string, matching the rows that expect none.
    QCOMPARE(stored(kUserType).value_or(QString()), storedKind);
}

void UserTabTest::failedRegistrationRetriesOnTheNextShowing()
{
    // The id comes back as the string "123"; the checks below expect nothing stored, so such a
    // reply counts as a failed registration.
    server.setReply(QStringLiteral("/api/insertUser"), {200, QByteArray(R"({"code":200,"data":{"id":"123"}})")});
    UserTab tab;
    QTRY_COMPARE_WITH_TIMEOUT(server.requests(QStringLiteral("/api/insertUser")).size(), 1, waits::kReplyMs);
    QTRY_VERIFY_WITH_TIMEOUT(!QVUserInfo::isRegistering(), waits::kReplyMs);
    QCOMPARE(stored(kUserUUID), std::nullopt);
    QCOMPARE(stored(kUserType), std::nullopt);

    // With the scripted reply cleared, the server's own registration reply is used, and that one
    // leads to an identifier and the kind newUser21 being stored.
    server.clearReplies();
    tab.showAgain();
    QTRY_COMPARE_WITH_TIMEOUT(server.requests(QStringLiteral("/api/insertUser")).size(), 2, waits::kReplyMs);
    QTRY_VERIFY_WITH_TIMEOUT(stored(kUserUUID).has_value(), waits::kReplyMs);
    QCOMPARE(stored(kUserType), QStringLiteral("newUser21"));
    // Registered now: showing the tab again sends nothing.
    tab.showAgain();
    QTRY_VERIFY_WITH_TIMEOUT(!QVUserInfo::isRegistering(), waits::kReplyMs);
    // The total stays at the two registration requests.
    QCOMPARE(server.requests().size(), 2);
}

// Columns: the identifier stored before the tab is made, the header label expected, and whether
// tapping the number copies the stored identifier.
void UserTabTest::userNumberReadOnceAndCopiedBare_data()
{
    QTest::addColumn<QVariant>("atCreation");
    QTest::addColumn<QString>("label");
    QTest::addColumn<bool>("copied");
    QTest::newRow("stored before") << QVariant("57") << "No. 57" << true;
    // No identifier at creation: one is registered while the tab is shown, the label stays empty,
    // yet the tap copies the newly stored identifier.
    QTest::newRow("registered while shown") << QVariant() << "" << true;
    // Longer than any real number: shown and copied as none.
    QTest::newRow("257 characters") << QVariant(QString(257, u'5')) << "" << false;
    // The keychain file holds at most 1 MiB; a larger one is unreadable and the number is registered anew.
    QTest::newRow("a quarter megabyte") << QVariant(QString(1 << 18, u'5')) << "" << false;
}

void UserTabTest::userNumberReadOnceAndCopiedBare()
{
    QFETCH(QVariant, atCreation);
    QFETCH(QString, label);
    QFETCH(bool, copied);
    store(kUserUUID, atCreation);
    store(kUserType, QStringLiteral("newUser21"));
    kit::Pasteboard::general().setString(QStringLiteral("before"));
    UserTab tab;
    // In the rows without a usable number at creation, this waits for a registration to store one.
    QTRY_VERIFY_WITH_TIMEOUT(stored(kUserUUID).has_value(), waits::kReplyMs);
    QTRY_VERIFY_WITH_TIMEOUT(!QVUserInfo::isRegistering(), waits::kReplyMs);
    QCOMPARE(tab.user->headV->label->text(), label); // not refreshed after a registration

    kit::Label* number = tab.user->headV->label;
    // Taps 5 points in from the label's right edge, at a height of 22 points.
    touch::tap(number, QPoint(int(number->frame().width) - 5, 22));
    if (copied)
        QTRY_COMPARE(kit::Pasteboard::general().string(), *stored(kUserUUID));
    // A copy puts the bare stored value on the pasteboard, with no "No. " prefix; otherwise the
    // earlier string is left untouched.
    QCOMPARE(kit::Pasteboard::general().string(), copied ? *stored(kUserUUID) : QStringLiteral("before"));
    // Copying the number shows no overlay, unlike copying the service contact.
    QVERIFY(!currentOverlay());

    // On the 375-point-wide screen this is 88 + 335 / 345 × 98 + 10, about 193.16 points.
    QCOMPARE(tab.user->headV->frame().height, 44 + 44 + (375.0 - 40) / 345 * 98 + 10);
    // The table is 812 − 34 − 49 = 729 points high, starting at the top.
    QCOMPARE(tab.user->tableV->frame(), (kit::Rect{0, 0, 375, 812 - 34 - 49}));
}

void UserTabTest::reviewOpensTheStorePage_data()
{
    QTest::addColumn<bool>("storeSet");
    QTest::newRow("store host set") << true;
    QTest::newRow("no store host") << false;
}

void UserTabTest::reviewOpensTheStorePage()
{
    QFETCH(bool, storeSet);
    // The store variable is saved and put back right after the tap, before any assertion can end
    // the test early.
    const QByteArray before = qgetenv("TALQO_STORE_URL");
    if (!storeSet)
        qunsetenv("TALQO_STORE_URL");
    UserTab tab;
    // Row 0 is the rating row: with a store host it opens the server's store page with a
    // write-review action, and without one it opens nothing.
    tab.tapRow(0);
    qputenv("TALQO_STORE_URL", before);
    if (storeSet)
        QTRY_COMPARE(opened, QList<QUrl>{QUrl(server.url("/app/id1875320964?action=write-review"))});
    else
        QCOMPARE(opened, QList<QUrl>{});
    // Rating pushes no screen.
    QCOMPARE(tab.navigation->viewControllers().size(), size_t(1));
}

void UserTabTest::rowsPushTheirScreens_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("screen");
    QTest::newRow("feedback") << 1 << "QVFeedbackViewController";
    QTest::newRow("about") << 5 << "QVAboutAPPViewController";
}

void UserTabTest::rowsPushTheirScreens()
{
    QFETCH(int, row);
    QFETCH(QString, screen);
    // Registration keeps failing, so every showing of the tab sends one.
    server.setReply(QStringLiteral("/api/insertUser"), {500, QByteArray()});
    UserTab tab;
    QTRY_COMPARE_WITH_TIMEOUT(server.requests(QStringLiteral("/api/insertUser")).size(), 1, waits::kReplyMs);
    QTRY_VERIFY_WITH_TIMEOUT(!QVUserInfo::isRegistering(), waits::kReplyMs);
    tab.tapRow(row);
    // A tapped row pushes its screen on top of the tab, leaving two controllers.
    QTRY_COMPARE(tab.navigation->viewControllers().size(), size_t(2));
    // The pushed screen is identified by its meta-object class name.
    QCOMPARE(tab.navigation->topViewController()->metaObject()->className(), screen.toLatin1());
    // Coming back runs the check again.
    tab.navigation->popViewControllerAnimated(false);
    // Popping shows the tab again, and since registration is still failing it sends a second
    // request.
    QTRY_COMPARE_WITH_TIMEOUT(server.requests(QStringLiteral("/api/insertUser")).size(), 2, waits::kReplyMs);
}

void UserTabTest::serviceAlertCopiesTheContact_data()
{
    QTest::addColumn<QString>("tapped");
    QTest::addColumn<bool>("copies");
    QTest::newRow("copy") << "Copy" << true;
    QTest::newRow("cancel") << "Cancel" << false;
}

void UserTabTest::serviceAlertCopiesTheContact()
{
    QFETCH(QString, tapped);
    QFETCH(bool, copies);
    kit::Pasteboard::general().setString(QStringLiteral("before"));
    UserTab tab;
    // Row 2 presents an alert holding the service contact.
    tab.tapRow(2);
    QTRY_VERIFY(tab.presented<kit::AlertController>());
    auto* alert = tab.presented<kit::AlertController>();
    QCOMPARE(alert->title(), QStringLiteral("Customer service account"));
    QCOMPARE(alert->message(), QVUserViewController::kServiceContact);
    // Cancel comes first with the cancel style, and Copy second with the destructive style.
    QCOMPARE(alert->actions().size(), size_t(2));
    QCOMPARE(alert->actions()[0].title, QStringLiteral("Cancel"));
    QCOMPARE(alert->actions()[0].style, kit::AlertAction::Style::Cancel);
    QCOMPARE(alert->actions()[1].title, QStringLiteral("Copy"));
    QCOMPARE(alert->actions()[1].style, kit::AlertAction::Style::Destructive);

    // Buttons are matched by title inside the alert's view; if none matches, tapButton's check
    // fails the test.
    kit::Button* button = nullptr;
    for (auto* candidate : alert->view()->findChildren<kit::Button*>())
        if (candidate->title() == tapped)
            button = candidate;
    tab.tapButton(button);
    QTRY_VERIFY(!tab.presented<kit::AlertController>());
    if (copies) {
        QTRY_COMPARE(kit::Pasteboard::general().string(), QVUserViewController::kServiceContact);
        // Copying the contact shows an overlay labelled Copied.
        QVERIFY(currentOverlay());
        QCOMPARE(currentOverlay()->label()->text(), QStringLiteral("Copied"));
    } else {
        QCOMPARE(kit::Pasteboard::general().string(), QStringLiteral("before"));
    }
}

void UserTabTest::shareSheetOffersTheItemsInOrder_data()
{
    QTest::addColumn<QString>("activity");
    QTest::newRow("copy") << "copy";
    QTest::newRow("save the picture") << "saveToFile";
    QTest::newRow("mail") << "mail";
    QTest::newRow("cancel") << "cancel";
}

void UserTabTest::shareSheetOffersTheItemsInOrder()
{
    QFETCH(QString, activity);
    // The scripted dialog answers the save with nextSavePath instead of asking anyone.
    auto files = std::make_shared<kit::testing::ScriptedFileDialog>();
    files->nextSavePath = home->path() + QStringLiteral("/shared");
    // Cleanup puts the default dialog backend back.
    kit::FileDialog::setBackend(files);
    UserTab tab;
    tab.tapRow(3);
    QTRY_VERIFY(tab.presented<kit::ActivityViewController>());
    auto* sheet = tab.presented<kit::ActivityViewController>();

    const QUrl link(server.url("/app/id1875320964"));
    const auto& items = sheet->activityItems();
    // The sheet offers exactly three items in order: a non-null picture, the store link, then the
    // app name text; its activities are copy, save and mail in that order.
    QCOMPARE(items.size(), size_t(3));
    QVERIFY(std::holds_alternative<kit::Image>(items[0]));
    QVERIFY(!std::get<kit::Image>(items[0]).isNull()); // the picture "logo"
    QCOMPARE(std::get<QUrl>(items[1]), link);
    QCOMPARE(std::get<QString>(items[2]), QStringLiteral("Talqo"));
    QCOMPARE(sheet->activityTypes(), (QStringList{"copy", "saveToFile", "mail"}));

    std::optional<std::pair<QString, bool>> outcome;
    // The handler records the chosen activity and whether it completed; cancelling reports an
    // empty type and false.
    sheet->completionWithItemsHandler = [&outcome](const QString& type, bool completed) { outcome = {type, completed}; };
    // The cancel button is found by its object name; the others are found by activity type.
    tab.tapButton(activity == QLatin1String("cancel") ? sheet->view()->findChild<kit::Button*>(QStringLiteral("cancel"))
                                                     : sheet->buttonForActivity(activity));
    QTRY_VERIFY(outcome.has_value());
    QCOMPARE(outcome->first, activity == QLatin1String("cancel") ? QString() : activity);
    QCOMPARE(outcome->second, activity != QLatin1String("cancel"));
    QTRY_VERIFY(!tab.presented<kit::ActivityViewController>());

    if (activity == QLatin1String("copy")) {
        // Copy puts the link and the text joined by a newline on the pasteboard, together with the
        // picture.
        QCOMPARE(kit::Pasteboard::general().string(), link.toString() + QStringLiteral("\nTalqo"));
        QVERIFY(!kit::Pasteboard::general().image().isNull());
    } else if (activity == QLatin1String("saveToFile")) {
        // Saving suggests the app name with a .png extension, and the picture is found at the
        // returned path with .png appended.
        QCOMPARE(files->suggestedNames, QStringList{"Talqo.png"});
        QVERIFY(!QImage(files->nextSavePath + QStringLiteral(".png")).isNull());
    } else if (activity == QLatin1String("mail")) {
        // Mail opens a single mailto URL whose decoded subject is the app name and whose body is
        // the same link-and-text string as the copy.
        QCOMPARE(opened.size(), 1);
        const QUrlQuery query(opened.front());
        QCOMPARE(opened.front().scheme(), QStringLiteral("mailto"));
        QCOMPARE(query.queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded), QStringLiteral("Talqo"));
        QCOMPARE(query.queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded), link.toString() + QStringLiteral("\nTalqo"));
    } else {
        QCOMPARE(opened, QList<QUrl>{});
    }
}

void UserTabTest::clearCacheTouchesNothing()
{
    // A file written under Documents before the tab exists must keep its contents and modification
    // time after the cache is cleared.
    const QString archive = home->path() + QStringLiteral("/Documents/chat.plist");
    QVERIFY(QDir().mkpath(home->path() + QStringLiteral("/Documents")));
    QFile file(archive);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("kept");
    file.close();
    const QDateTime written = QFileInfo(archive).lastModified();

    UserTab tab;
    QTRY_VERIFY_WITH_TIMEOUT(!QVUserInfo::isRegistering(), waits::kReplyMs);
    QElapsedTimer clock;
    clock.start();
    tab.tapRow(4);
    // Row 4 shows an indeterminate overlay at once.
    QVERIFY(currentOverlay());
    QCOMPARE(currentOverlay()->mode(), kit::ProgressOverlay::Mode::Indeterminate);
    // The finished label can take up to kSaveMs to appear.
    QTRY_COMPARE_WITH_TIMEOUT(currentOverlay() ? currentOverlay()->label()->text() : QString(), QStringLiteral("Cache cleared"), waits::kSaveMs);
    // At least 390 ms pass before the cleared message shows; the elapsed time is printed on
    // failure.
    QVERIFY2(clock.elapsed() >= 390, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(QFileInfo(archive).lastModified(), written);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("kept"));
}

void UserTabTest::footerReportsTheTappedButton()
{
    // The language is set before the footer is made, so its buttons get the traditional-Chinese
    // images.
    kit::UserDefaults::standardUserDefaults().setObject(QStringLiteral("zh-Hant"), QStringLiteral("configurationLanguage"));
    kit::Window window;
    auto* footer = new QVUserFooterView(kit::Rect{0, 400, 375, 240});
    window.addSubview(footer);
    window.makeKeyAndVisible();
    QCOMPARE(footer->commentBtn->backgroundImage().path().section(QLatin1Char('/'), -1), QStringLiteral("mineCommentHant.svg"));
    QCOMPARE(footer->aboutBtn->backgroundImage().path().section(QLatin1Char('/'), -1), QStringLiteral("mineAboutHant.svg"));
    saveSnapshot(footer, QStringLiteral("user-footer-zh-Hant"));

    const auto tapButton = [](kit::Button* button) {
        touch::tap(button, QPoint(int(button->frame().width / 2), int(button->frame().height / 2)));
    };
    // Without a delegate the tap is just dropped.
    tapButton(footer->shareBtn); // no delegate: nothing happens
    auto delegate = std::make_unique<RecordingDelegate>();
    footer->setFooterDelegate(delegate.get());
    for (kit::Button* button : {footer->suggestBtn.data(), footer->commentBtn.data()})
        tapButton(button);
    QCOMPARE(delegate->taps, (QList<kit::Button*>{footer->suggestBtn, footer->commentBtn}));
    // Once the delegate is destroyed the footer no longer holds it, so the later tap reaches
    // nothing.
    delegate.reset();
    tapButton(footer->aboutBtn); // the delegate is gone
    QVERIFY(!footer->footerDelegate());
}

void UserTabTest::tabInEachLanguage_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("firstRow");
    QTest::newRow("zh-Hans") << "zh-Hans" << "给个好评";
    QTest::newRow("zh-Hant") << "zh-Hant" << "給個好評";
    QTest::newRow("en") << "en" << "Rate Talqo";
}

void UserTabTest::tabInEachLanguage()
{
    QFETCH(QString, language);
    QFETCH(QString, firstRow);
    // The language is set before the tab is made, since the row titles are read at creation.
    kit::UserDefaults::standardUserDefaults().setObject(language, QStringLiteral("configurationLanguage"));
    store(kUserUUID, QStringLiteral("10086"));
    store(kUserType, QStringLiteral("newUser21"));
    UserTab tab;
    QTRY_VERIFY(tab.user->isAppeared());
    // Six rows, the first being the rating row in the chosen language.
    QCOMPARE(tab.user->users.size(), 6);
    QCOMPARE(tab.user->users.front(), firstRow);
    // The cell at row 5 shows the localized about title.
    auto* cell = qobject_cast<QVUserTableViewCell*>(tab.user->tableV->cellForRowAtIndexPath({0, 5}));
    QVERIFY(cell);
    QCOMPARE(cell->label->text(), localizedString(QStringLiteral("chatUserAboutAPP")));
    // Row 2 is 60 points high.
    QCOMPARE(tab.user->tableV->rectForRowAtIndexPath({0, 2}).height, 60.0);
    // The tab shows no title image and no title text.
    QVERIFY(tab.user->titleImgV->isViewHidden());
    QVERIFY(tab.user->titleL->text().isEmpty());

    // Titles are fixed when the screen is made.
    kit::UserDefaults::standardUserDefaults().setObject(QStringLiteral("en"), QStringLiteral("configurationLanguage"));
    QCOMPARE(tab.user->users.front(), firstRow);
    saveSnapshot(&tab.window, QStringLiteral("user-tab-") + language);

    // The share sheet speaks the desktop's language.
    const QByteArray languages = qgetenv("TALQO_LANGUAGES");
    // The share sheet's language comes from this environment variable, not from the configured
    // language; it is put back at the end.
    qputenv("TALQO_LANGUAGES", language.toUtf8());
    tab.tapRow(3);
    QTRY_VERIFY(tab.presented<kit::ActivityViewController>());
    saveSnapshot(&tab.window, QStringLiteral("user-share-sheet-") + language);
    // The copy button's title follows the variable: English, simplified or traditional Chinese.
    QCOMPARE(tab.presented<kit::ActivityViewController>()->buttonForActivity(QStringLiteral("copy"))->title(),
             language == QLatin1String("en") ? QStringLiteral("Copy") : language == QLatin1String("zh-Hans") ? QStringLiteral("拷贝") : QStringLiteral("拷貝"));
    qputenv("TALQO_LANGUAGES", languages);
}

// A person goes down the rows: each does its thing, the pushed pages come back with their back
// button, the sheets and alerts close with their own buttons, and no window is left behind.
void UserTabTest::personPath()
{
    // Unlike the other tests this one runs with animations, so each step waits with QTRY for
    // transitions to finish.
    const AnimationsOn animations;
    UserTab tab;
    QTRY_VERIFY(tab.user->isAppeared());
    QTRY_VERIFY_WITH_TIMEOUT(!QVUserInfo::isRegistering(), waits::kReplyMs);
    const auto top = [&] { return tab.navigation->topViewController(); };
    // Taps a row, checks the pushed screen's class, waits for it to appear, goes back with the
    // bar's back button, and waits for the tab to appear again.
    const auto pushedAndBack = [&](int row, const char* screen) {
        tab.tapRow(row);
        QTRY_COMPARE(tab.navigation->viewControllers().size(), size_t(2));
        QCOMPARE(top()->metaObject()->className(), screen);
        QTRY_VERIFY(top()->isAppeared());
        tab.tapBack();
        QTRY_COMPARE(top(), static_cast<kit::ViewController*>(tab.user));
        QTRY_VERIFY(tab.user->isAppeared());
    };

    tab.tapRow(0);
    // The rating row opens the store page through the recorded URL handler.
    QTRY_COMPARE(opened, QList<QUrl>{QUrl(server.url("/app/id1875320964?action=write-review"))});
    pushedAndBack(1, "QVFeedbackViewController");

    tab.tapRow(2);
    QTRY_VERIFY(tab.presented<kit::AlertController>() && tab.presented<kit::AlertController>()->isAppeared());
    kit::Button* copy = nullptr;
    for (auto* candidate : tab.presented<kit::AlertController>()->view()->findChildren<kit::Button*>())
        if (candidate->title() == QLatin1String("Copy"))
            copy = candidate;
    tab.tapButton(copy);
    QTRY_COMPARE(kit::Pasteboard::general().string(), QVUserViewController::kServiceContact);
    QTRY_VERIFY(!tab.presented<kit::AlertController>());
    // The Copied overlay must be gone before the next row is tapped.
    QTRY_VERIFY(!currentOverlay());

    tab.tapRow(3);
    QTRY_VERIFY(tab.presented<kit::ActivityViewController>() && tab.presented<kit::ActivityViewController>()->isAppeared());
    tab.tapButton(tab.presented<kit::ActivityViewController>()->view()->findChild<kit::Button*>(QStringLiteral("cancel")));
    QTRY_VERIFY(!tab.presented<kit::ActivityViewController>());

    tab.tapRow(4);
    QTRY_COMPARE_WITH_TIMEOUT(currentOverlay() ? currentOverlay()->label()->text() : QString(), QStringLiteral("Cache cleared"), waits::kSaveMs);
    // The cache overlay must also go away before the last row.
    QTRY_VERIFY(!currentOverlay());

    pushedAndBack(5, "QVAboutAPPViewController");
    // After every sheet, alert and page has closed, no extra window may remain.
    QCOMPARE(strayWindows(), QStringList());
}

QTEST_MAIN(UserTabTest)
#include "tst_usertab.moc"
