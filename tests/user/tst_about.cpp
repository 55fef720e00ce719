/*
 * Drives the about screen and its agreement pages against a local devserver that every service is
 * pointed at, and checks what the screen shows, which requests it sends and what it copies. Each
 * test builds an AboutScreen, which pushes the about controller over a root screen in its own
 * window. It then waits for replies, pushes and pops with bounded retries. initTestCase must run
 * once before any test: it checks that the web engine was prepared, starts the server and turns
 * animations off. init gives each test a fresh English temporary home and clears the server's
 * replies and recorded requests, and cleanup drops the home.
 */
#include "app/QVNavigationController.h"
#include "services/QVLocalization.h"
#include "services/QVUserInfo.h"
#include "support/AnimationsOn.h"
#include "support/PushedScreen.h"
#include "support/ServiceSettings.h"
#include "support/Snapshot.h"
#include "support/TempHome.h"
#include "support/Touch.h"
#include "support/UserRecord.h"
#include "support/WaitBounds.h"
#include "support/WebEngineSetup.h"
#include "support/Windows.h"
#include "tools/devserver/DevServer.h"
#include "user/QVAboutAPPViewController.h"
#include "user/QVAgreeViewController.h"

#include "kit/core/UserDefaults.h"
#include "kit/security/Keychain.h"
#include "kit/ui/Button.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationBar.h"
#include "kit/ui/Pasteboard.h"
#include "kit/ui/WebView.h"
#include "kit/ui/Window.h"

#include <QtTest>
#include <memory>

namespace {

// Before the QApplication exists.
const bool webEnginePrepared = (prepareWebEngineForTests(), true);

// The about screen pushed over a root screen, as the user tab pushes it.
struct AboutScreen : PushedScreen<QVAboutAPPViewController> {
    // Taps the centre of the view's own frame size, so the point is in the view's local
    // coordinates. For example, a 375 by 44 row is tapped at (187, 22) after truncation.
    void tap(kit::View* view) { touch::tap(view, QPoint(int(view->frame().width / 2), int(view->frame().height / 2))); }

    // Presses the navigation bar's left button, the way a person goes back. This pops whichever
    // controller is on top.
    void tapBack() { tap(navigation->navigationBar()->leftButton()); }

    // An alias of the base's screen pointer. Because it is a QPointer, it reads null once the
    // about controller is destroyed, and personPath relies on that.
    QPointer<QVAboutAPPViewController>& about = screen;
};

} // namespace

// Qt runs these slots in declaration order, with init before each test and cleanup after it. The
// server and home fields are shared and reset for each test.
class AboutTest final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The flag comes from a namespace-scope initializer, which runs during static
        // initialization, before QTEST_MAIN builds the application object.
        QVERIFY(webEnginePrepared);
        QVERIFY(server.start());
        pointServicesAt(server);
        // With animations off, the other tests only need short QTRY waits for pushes and pops.
        // personPath holds an AnimationsOn guard instead.
        kit::View::setAnimationsEnabled(false);
    }
    void init()
    {
        home = TempHome::withLanguage(QStringLiteral("en"));
        // Clearing here means each test's request counts start at zero, and a custom reply from
        // one row never reaches the next.
        server.reset();
    }
    void cleanup() { home.reset(); }

    void filingNumber_data();
    void filingNumber();
    void filingNumberReplyWithoutEnd();
    void nameVersionAndUserNumber_data();
    void nameVersionAndUserNumber();
    void agreementPagesRender_data();
    void agreementPagesRender();
    void personPath();
    void slowPageIsGivenUp();
    void addressThatDoesNotParseLeavesAWhitePage_data();
    void addressThatDoesNotParseLeavesAWhitePage();

private:
    devserver::DevServer server;
    std::unique_ptr<TempHome> home;
};

void AboutTest::filingNumber_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body"); // empty: the devserver's own
    QTest::addColumn<QString>("shown");
    // This row sets no reply, so the devserver's built-in answer fills the label with
    // DEV-00000000.
    QTest::newRow("devserver") << 200 << QByteArray() << "DEV-00000000";
    // Every rejected reply must empty the label. It must not leave the placeholder that
    // filingNumber sets, so an empty label proves the reply was handled.
    QTest::newRow("number not a text") << 200 << QByteArray(R"({"code":200,"data":{"filing_num":123}})") << "";
    QTest::newRow("no data") << 200 << QByteArray(R"({"code":200})") << "";
    QTest::newRow("code 500") << 200 << QByteArray(R"({"code":500,"data":{"filing_num":"A-1"}})") << "";
    QTest::newRow("status 500") << 500 << QByteArray(R"({"code":200,"data":{"filing_num":"A-1"}})") << "";
    QTest::newRow("not JSON") << 200 << QByteArray("A-1") << "";
    // A number longer than any real one is a faulty or hostile reply, not something to show.
    const QByteArray longest(256, '7');
    // Exactly 256 characters is the longest number shown unchanged. One more character, in the
    // next row, empties the label.
    QTest::newRow("256 characters") << 200 << QByteArray(R"({"code":200,"data":{"filing_num":")" + longest + R"("}})")
                                    << QString::fromLatin1(longest);
    QTest::newRow("257 characters") << 200 << QByteArray(R"({"code":200,"data":{"filing_num":")" + longest + R"(7"}})") << "";
    // 1 << 20 gives 1,048,576 sevens, which checks that a huge body is refused as well.
    QTest::newRow("a megabyte") << 200
                                << QByteArray(R"({"code":200,"data":{"filing_num":")" + QByteArray(1 << 20, '7') + R"("}})")
                                << "";
}

void AboutTest::filingNumber()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, shown);
    // An empty body keeps the devserver's own reply for this row.
    if (!body.isEmpty())
        server.setReply(QStringLiteral("/api/getApplyInfo"), {status, body});
    AboutScreen s;
    // The placeholder is set after construction, so an empty result proves the reply handler
    // cleared the label rather than leaving it untouched.
    s.about->NumberL->setText(QStringLiteral("placeholder"));
    // Exactly one request to this path is expected, so a retry would fail the count.
    QTRY_COMPARE_WITH_TIMEOUT(server.requests(QStringLiteral("/api/getApplyInfo")).size(), 1, waits::kReplyMs);
    // front() is the first request recorded for any path. Since init reset the server, that is the
    // filing number request.
    QCOMPARE(server.requests().front().json, QJsonValue(QJsonObject{{"app_id", "1875320964"}}));
    QTRY_COMPARE_WITH_TIMEOUT(s.about->NumberL->text(), shown, waits::kReplyMs);
}

// A reply that never ends is cut off at the bound and counts as no reply: the number is empty.
void AboutTest::filingNumberReplyWithoutEnd()
{
    // The body opens a JSON string and never closes it, so no prefix of the reply can parse.
    devserver::Reply endless{200, QByteArray("{\"code\":200,\"data\":{\"filing_num\":\"A-1\"},\"pad\":\"")};
    // The flood keeps sending this text after the body, so only the client's bound stops the
    // reply.
    endless.flood = devserver::Reply::Flood{"padding "};
    server.setReply(QStringLiteral("/api/getApplyInfo"), endless);
    AboutScreen s;
    s.about->NumberL->setText(QStringLiteral("placeholder"));
    QTRY_COMPARE_WITH_TIMEOUT(s.about->NumberL->text(), QString(), waits::kReplyMs);
    // Once the label is empty, a count of one shows that the cut-off reply was not retried.
    QCOMPARE(server.requests(QStringLiteral("/api/getApplyInfo")).size(), 1);
}

void AboutTest::nameVersionAndUserNumber_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QVariant>("identifier");
    QTest::addColumn<bool>("shown");
    // The identifier is stored as text, and the label shows it after "No. ", as in "No. 10086".
    QTest::newRow("zh-Hans") << "zh-Hans" << QVariant("10086") << true;
    QTest::newRow("zh-Hant") << "zh-Hant" << QVariant("10086") << true;
    QTest::newRow("en") << "en" << QVariant("10086") << true;
    // An invalid QVariant skips storing, so no user record exists and the label stays empty.
    QTest::newRow("no identifier") << "en" << QVariant() << false;
    // 256 digits are still shown. 257 leave the label empty, the same limit the filing number has.
    QTest::newRow("256 characters") << "en" << QVariant(QString(256, u'9')) << true;
    QTest::newRow("257 characters: none") << "en" << QVariant(QString(257, u'9')) << false;
}

void AboutTest::nameVersionAndUserNumber()
{
    QFETCH(QString, language);
    QFETCH(QVariant, identifier);
    QFETCH(bool, shown);
    // The language is stored before the screen is built, so the titles and row labels come out in
    // it.
    kit::UserDefaults::standardUserDefaults().setObject(language, QStringLiteral("configurationLanguage"));
    if (identifier.isValid())
        userrecord::store(QStringLiteral("userUUID"), identifier);
    // A known pasteboard value lets the final check tell a copy apart from no copy.
    kit::Pasteboard::general().setString(QStringLiteral("before"));
    AboutScreen s;
    QTRY_VERIFY(s.about->isAppeared());
    QCOMPARE(s.about->title(), localizedString(QStringLiteral("mineAboutAPPTitle")));
    QCOMPARE(s.about->appNameL->text(), QStringLiteral("Talqo"));
    QCOMPARE(s.about->versionL->text(), QStringLiteral("V 1.0.0"));
    QCOMPARE(s.about->yinsiL->text(), localizedString(QStringLiteral("mineAboutAPPPrivacy")));
    QCOMPARE(s.about->yonghuL->text(), localizedString(QStringLiteral("mineAboutAPPAgreement")));
    // The user number is already in place by the time the screen appears. Unlike the filing number
    // below, it needs no wait.
    QCOMPARE(s.about->label->text(), shown ? QStringLiteral("No. ") + identifier.toString() : QString());
    // Every row here uses the devserver's own filing number reply.
    QTRY_COMPARE_WITH_TIMEOUT(s.about->NumberL->text(), QStringLiteral("DEV-00000000"), waits::kReplyMs);
    const QString number = identifier.toString();
    // Snapshot names join the language and the case. For example, en with 257 digits gives
    // user-about-en-number-too-long. en with 256 digits gives user-about-en-longest-number, since
    // that length is over 5.
    saveSnapshot(&s.window, QStringLiteral("user-about-") + language
                                + (!identifier.isValid() ? QStringLiteral("-no-number")
                                   : !shown             ? QStringLiteral("-number-too-long")
                                   : number.size() > 5  ? QStringLiteral("-longest-number")
                                                        : QString()));

    // Tapping the label copies the number only when it is shown. Otherwise the pasteboard keeps
    // "before".
    s.tap(s.about->label);
    QTRY_COMPARE(kit::Pasteboard::general().string(), shown ? identifier.toString() : QStringLiteral("before"));
}

void AboutTest::agreementPagesRender_data()
{
    QTest::addColumn<bool>("privacy");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("heading");
    QTest::newRow("privacy policy") << true << "/html/about/privacy_policy.html" << "Privacy policy";
    QTest::newRow("user agreement") << false << "/html/about/user_protocol.html" << "User agreement";
}

// The page comes from the devserver and is drawn by the real engine, offscreen.
void AboutTest::agreementPagesRender()
{
    QFETCH(bool, privacy);
    QFETCH(QString, path);
    QFETCH(QString, heading);
    AboutScreen s;
    QTRY_VERIFY(s.about->isAppeared());
    // Tapping the row for the chosen column pushes an agreement page.
    s.tap(privacy ? s.about->yinsiV : s.about->yonghuV);
    // Three controllers are expected: the root, the about screen and the pushed page.
    QTRY_COMPARE(s.navigation->viewControllers().size(), size_t(3));
    auto* page = qobject_cast<QVAgreeViewController*>(s.navigation->topViewController());
    QVERIFY(page);
    QCOMPARE(page->title(), localizedString(privacy ? QStringLiteral("mineAboutAPPPrivacy") : QStringLiteral("mineAboutAPPAgreement")));
    // The page's agree field holds the address it loads, built from the server's base URL and the
    // row's path.
    QCOMPARE(page->agree, server.url(path));
    // The expected frame is 375 wide and 724 high, which is 812 - 88.
    QCOMPARE(page->webView->frame(), (kit::Rect{0, 0, 375, 812 - 88}));
    QCOMPARE(page->webView->url(), QUrl(server.url(path)));
    // The page must be fetched from the server exactly once.
    QTRY_COMPARE_WITH_TIMEOUT(server.requests(path).size(), 1, waits::kProcessMs);

    // Results may come back after this function (the page answers every pending script).
    const auto text = std::make_shared<QString>();
    // Each retry sends a new script and pumps events, and the check passes once the page text
    // begins with the heading. The callback shares ownership of the string, so a late result never
    // writes to freed memory. The real engine gets a wider bound than a reply does.
    QTRY_VERIFY_WITH_TIMEOUT(([&] {
        page->webView->evaluateJavaScript(QStringLiteral("document.body ? document.body.innerText : ''"),
                                          [text](const QVariant& result) { *text = result.toString(); });
        QCoreApplication::processEvents();
        return text->startsWith(heading);
    }()), waits::bound(20000));
    // Waiting for loading to end keeps the snapshot from catching a half-drawn page.
    QTRY_VERIFY_WITH_TIMEOUT(!page->webView->isLoading(), waits::kProcessMs);
    saveSnapshot(&s.window, QStringLiteral("user-agreement-") + (privacy ? "privacy" : "protocol"));
}

// A person opens each agreement page from its row and comes back with the back button, then
// leaves the about screen the same way.
void AboutTest::personPath()
{
    // The guard is held for the whole test, so each push and pop below is awaited with QTRY rather
    // than assumed done.
    const AnimationsOn animations;
    AboutScreen s;
    QTRY_VERIFY(s.about->isAppeared());
    const auto top = [&] { return s.navigation->topViewController(); };
    for (kit::View* row : {s.about->yinsiV, s.about->yonghuV}) {
        s.tap(row);
        QTRY_COMPARE(s.navigation->viewControllers().size(), size_t(3));
        auto* page = qobject_cast<QVAgreeViewController*>(top());
        QVERIFY(page);
        QTRY_VERIFY(page->isAppeared());
        QVERIFY(page->webView->isVisible());
        // The QPointer nulls itself when the page is destroyed, which makes the pop observable.
        QPointer<QVAgreeViewController> leaving(page);
        s.tapBack();
        QTRY_COMPARE(top(), static_cast<kit::ViewController*>(s.about));
        // The popped page must be destroyed, not kept alive by the stack.
        QTRY_VERIFY(!leaving);
        QTRY_VERIFY(s.about->isAppeared());
    }
    s.tapBack();
    QTRY_COMPARE(s.navigation->viewControllers().size(), size_t(1));
    // Popping the about screen destroys it, which nulls the aliased pointer.
    QTRY_VERIFY(!s.about);
    // Neither agreement page may leave a window behind.
    QCOMPARE(strayWindows(), QStringList());
}

// A page that takes longer than the request's time-out is stopped and reported as failed.
void AboutTest::slowPageIsGivenUp()
{
    // The devserver answers only after 8000 ms, long after the request's time-out.
    devserver::Reply slow{200, QByteArray("<html><body>late</body></html>"), "text/html"};
    slow.delayMs = 8000;
    server.setReply(QStringLiteral("/slow.html"), slow);
    kit::Window window;
    auto* web = new kit::WebView(kit::Rect{0, 0, 375, 400});
    window.addSubview(web);
    window.makeKeyAndVisible();
    QSignalSpy finished(web, &kit::WebView::didFinishNavigation);
    QElapsedTimer clock;
    clock.start();
    // The 0.5 in the request matches the 500 ms floor that is checked on the clock below.
    web->loadRequest({QUrl(server.url("/slow.html")), 0.5});
    QVERIFY(web->hasEngine());
    // The finish signal must arrive within a 6000 ms bound, well before the delayed reply.
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, waits::bound(6000));
    // The signal's first argument is the success flag, and false means the load was given up.
    QCOMPARE(finished.front().front().toBool(), false);
    QVERIFY(clock.elapsed() >= 500);
    QVERIFY(!web->isLoading());
}

void AboutTest::addressThatDoesNotParseLeavesAWhitePage_data()
{
    QTest::addColumn<QString>("address");
    QTest::newRow("empty") << "";
    // The bracket is never closed, so the host does not parse.
    QTest::newRow("broken host") << "http://[::1";
}

void AboutTest::addressThatDoesNotParseLeavesAWhitePage()
{
    QFETCH(QString, address);
    AboutScreen s;
    // Waiting for the filing number request first keeps it from arriving after the check on the
    // request list below.
    QTRY_COMPARE_WITH_TIMEOUT(server.requests().size(), 1, waits::kReplyMs); // the filing number
    auto* page = new QVAgreeViewController;
    page->agree = address;
    s.navigation->pushViewController(page, false);
    QTRY_VERIFY(page->isAppeared());
    // An address that does not parse gets no engine, so nothing is fetched.
    QVERIFY(!page->webView->hasEngine());
    QCOMPARE(page->webView->backgroundColor(), QColor(Qt::white));
    const QImage picture = page->webView->grab().toImage();
    // The centre pixel of the grabbed view must be white too, not only the background colour that
    // was set.
    QCOMPARE(picture.pixelColor(picture.width() / 2, picture.height() / 2), QColor(Qt::white));
    for (const auto& request : server.requests()) // an earlier page's engine may still ask for its icon
        QVERIFY2(request.path == QLatin1String("/api/getApplyInfo") || request.path == QLatin1String("/favicon.ico"),
                 qPrintable(request.path));
}

QTEST_MAIN(AboutTest)
#include "tst_about.moc"
