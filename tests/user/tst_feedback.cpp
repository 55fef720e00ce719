/*
 * Drives the feedback form against a local devserver and a scripted file dialog. It checks which
 * requests a submit sends and in what order, what ends up in the stored user record, which toast
 * shows and whether the form closes. Each test builds a FeedbackForm, which pushes the form over a
 * root screen in its own window; its submit fills both fields and taps the button. init gives each
 * test a fresh English home, clears the server and installs a new ScriptedFileDialog backend, so
 * picture picks and photo-access answers come from the test. cleanup first checks that no stray
 * window is left, then removes the backend and the home.
 */
#include "app/QVNavigationController.h"
#include "services/QVLocalization.h"
#include "services/QVToast.h"
#include "services/QVUserInfo.h"
#include "support/PushedScreen.h"
#include "support/ServiceSettings.h"
#include "support/Snapshot.h"
#include "support/TempHome.h"
#include "support/Touch.h"
#include "support/Keys.h"
#include "support/UserRecord.h"
#include "support/WaitBounds.h"
#include "support/Windows.h"
#include "tools/devserver/DevServer.h"
#include "user/QVFeedbackViewController.h"
#include "user/QVPicModel.h"
#include "widgets/QVTextView.h"

#include "kit/core/UserDefaults.h"
#include "kit/security/Keychain.h"
#include "kit/testing/ScriptedFileDialog.h"
#include "kit/ui/Button.h"
#include "kit/ui/CollectionView.h"
#include "kit/ui/Label.h"
#include "kit/ui/ProgressOverlay.h"
#include "kit/ui/TextField.h"
#include "kit/ui/Window.h"

#include <QtTest>
#include <memory>

namespace {
// These are the user record keys for the identifier sent as uid and for the record kind.
const auto kUserUUID = QStringLiteral("userUUID");
const auto kUserType = QStringLiteral("userType");

using userrecord::store;
using userrecord::stored;

QString toastText()
{
    kit::ProgressOverlay* overlay = currentOverlay();
    // Returns the overlay's label text only in text mode, so a spinner or no overlay at all reads
    // as an empty string.
    return overlay && overlay->mode() == kit::ProgressOverlay::Mode::Text ? overlay->label()->text() : QString();
}

// The feedback form pushed over a root screen, as the user tab pushes it.
struct FeedbackForm : PushedScreen<QVFeedbackViewController> {
    // Sets both fields directly instead of typing, then taps the submit button at the centre of
    // its own frame size.
    void submit(const QString& text, const QString& contact)
    {
        form->textView->setText(text);
        form->connectTextF->setText(contact);
        kit::Button* button = form->submitBtn;
        touch::tap(button, QPoint(int(button->frame().width / 2), int(button->frame().height / 2)));
    }
    // Two controllers mean the form is still pushed over the root. A successful submit pops it
    // back to one.
    [[nodiscard]] bool isOpen() const { return navigation->viewControllers().size() == 2; }

    QPointer<QVFeedbackViewController>& form = screen;
};

// completeBaseName drops the folder and only the last extension, so /x/picture0.png gives
// picture0.
QString pictureName(const kit::Image& image) { return QFileInfo(image.path()).completeBaseName(); }

} // namespace

class FeedbackTest final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(server.start());
        pointServicesAt(server);
        kit::View::setAnimationsEnabled(false);
    }
    void init()
    {
        home = TempHome::withLanguage(QStringLiteral("en"));
        server.reset();
        files = std::make_shared<kit::testing::ScriptedFileDialog>();
        // The test keeps the same backend in files, so each row can script the next pictures and
        // the access answers before the form asks for them.
        kit::FileDialog::setBackend(files);
    }
    void cleanup()
    {
        // No screen made a window of its own.
        QVERIFY2(strayWindows().isEmpty(), qPrintable(strayWindows().join('\n')));
        // Removing the backend after each test keeps a later test from reaching this test's
        // scripted answers.
        kit::FileDialog::setBackend(nullptr);
        home.reset();
    }

    void typedFeedbackAndContactAreSubmitted();
    void submitRoads_data();
    void submitRoads();
    void failedContactThenSubmitAgainSendsOnlyTheContact();
    void contactLabelHead_data();
    void contactLabelHead();
    void pictureGrid();
    void pickerOpensOnlyWithPhotoAccess_data();
    void pickerOpensOnlyWithPhotoAccess();

private:
    devserver::DevServer server;
    std::unique_ptr<TempHome> home;
    std::shared_ptr<kit::testing::ScriptedFileDialog> files;
};

// A person's way through the form: click the feedback text, type (a line break and a Chinese
// character among it), click the contact field, type, click submit; the contact handle reaches
// the user record as typed.
void FeedbackTest::typedFeedbackAndContactAreSubmitted()
{
    // With an identifier and the newUser21 kind stored, a submit sends only the contact update, as
    // the registered row of submitRoads also shows.
    store(kUserUUID, QStringLiteral("57"));
    store(kUserType, QStringLiteral("newUser21"));
    FeedbackForm f;
    QTRY_VERIFY(f.form->isAppeared());
    // Keyboard focus needs an active window, or the typing below would reach nothing.
    QVERIFY(QTest::qWaitForWindowActive(&f.window));
    // Maps the view's centre to window coordinates, so taps enter through the window as a person's
    // would.
    const auto centreOf = [&f](kit::View* view) { return view->mapTo(&f.window, view->rect().center()); };

    touch::tap(&f.window, centreOf(f.form->textView));
    QTRY_COMPARE(QApplication::focusWidget(), f.form->textView->inputWidget());
    // keys::type sends key events to the focused input, so the line break and the Chinese
    // character go through real input rather than setText.
    keys::type(QApplication::focusWidget(), QStringLiteral("Slow start\n慢"));
    QCOMPARE(f.form->textView->text(), QStringLiteral("Slow start\n慢"));

    touch::tap(&f.window, centreOf(f.form->connectTextF));
    QTRY_COMPARE(QApplication::focusWidget(), f.form->connectTextF->inputWidget());
    keys::type(QApplication::focusWidget(), QStringLiteral("a b@c.d 号"));
    QCOMPARE(f.form->connectTextF->text(), QStringLiteral("a b@c.d 号"));
    // Tapping the contact field took first responder away from the text view.
    QVERIFY(!f.form->textView->isFirstResponder());
    saveSnapshot(&f.window, QStringLiteral("feedback-typed"));

    // A tap beside the fields ends editing.
    const int below = int(f.form->submitBtn->frame().maxY()) + 40;
    touch::tap(&f.window, f.form->view()->mapTo(&f.window, QPoint(f.form->view()->width() / 2, below)));
    QVERIFY(!f.form->connectTextF->isFirstResponder());

    touch::tap(&f.window, centreOf(f.form->submitBtn));
    // The toast is awaited first, and the close gets a bound of its own.
    QTRY_COMPARE_WITH_TIMEOUT(toastText(), localizedString(QStringLiteral("mineFeedbackSubmitSuccess")), waits::kReplyMs);
    QTRY_VERIFY_WITH_TIMEOUT(!f.isOpen(), waits::kReplyMs);
    const auto sent = server.requests(QStringLiteral("/api/editUserInfo"));
    QCOMPARE(sent.size(), 1);
    // The contact reaches the server exactly as typed, spaces and the Chinese character included,
    // under the key phone.
    QCOMPARE(sent.front().json,
             QJsonValue(QJsonObject{{"uid", "57"}, {"phone", "a b@c.d 号"}, {"app_id", "1875320964"}}));
}

void FeedbackTest::submitRoads_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("contact");
    QTest::addColumn<QVariant>("identifier");
    QTest::addColumn<QVariant>("kind");
    QTest::addColumn<QByteArray>("registerReply"); // empty: the devserver's own
    QTest::addColumn<QByteArray>("lookupReply");
    QTest::addColumn<int>("contactStatus");        // 0: the devserver's own
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<QString>("toastKey");         // empty: no toast
    QTest::addColumn<bool>("closes");
    QTest::addColumn<QString>("uid");              // of the contact request; also what is stored
    QTest::addColumn<QString>("storedKind");

    const QByteArray id42 = R"({"code":200,"data":{"id":42}})";
    const QString edit = QStringLiteral("/api/editUserInfo");
    const QString insert = QStringLiteral("/api/insertUser");
    // Empty text is refused before anything is sent. The placeholder toast shows, the form stays
    // open and the record is left as it was.
    QTest::newRow("empty text") << "" << "13800000000" << QVariant("57") << QVariant("newUser21") << QByteArray()
                                << QByteArray() << 0 << QStringList{} << "mineFeedbackPlace" << false << "57" << "newUser21";
    // Text made only of spaces is not treated as empty, so the submit goes ahead and the contact
    // is sent.
    QTest::newRow("blank text counts") << "  " << "13800000000" << QVariant("57") << QVariant("newUser21") << QByteArray()
                                       << QByteArray() << 0 << QStringList{edit} << "mineFeedbackSubmitSuccess" << true
                                       << "57" << "newUser21";
    // Without a contact nothing is sent at all. The submit still counts as a success and closes
    // the form, and nothing is stored.
    QTest::newRow("text only") << "Slow on start" << "" << QVariant() << QVariant() << QByteArray() << QByteArray() << 0
                               << QStringList{} << "mineFeedbackSubmitSuccess" << true << QString() << QString();
    QTest::newRow("registered") << "Slow on start" << "a@b.c" << QVariant("57") << QVariant("newUser21") << QByteArray()
                                << QByteArray() << 0 << QStringList{edit} << "mineFeedbackSubmitSuccess" << true << "57"
                                << "newUser21";
    // With no identifier, the form registers first. The id 42 from the reply is stored with kind
    // newUser21 and then used as the uid of the contact update.
    QTest::newRow("no identifier") << "Slow on start" << "a@b.c" << QVariant() << QVariant() << id42 << QByteArray() << 0
                                   << QStringList{insert, edit} << "mineFeedbackSubmitSuccess" << true << "42" << "newUser21";
    // An id given as text is refused. Registration is the only request, nothing is stored and the
    // failure toast shows.
    QTest::newRow("registration id as text") << "Slow on start" << "a@b.c" << QVariant() << QVariant()
                                             << QByteArray(R"({"code":200,"data":{"id":"42"}})") << QByteArray() << 0
                                             << QStringList{insert} << "chatUserFeedbackFailed" << false << QString()
                                             << QString();
    // A reply that is not JSON fails without any toast, and the form stays open.
    QTest::newRow("registration not JSON") << "Slow on start" << "a@b.c" << QVariant() << QVariant()
                                           << QByteArray("<html>") << QByteArray() << 0 << QStringList{insert} << ""
                                           << false << QString() << QString();
    // A newUser17 record first looks up the old account at /index.php, then registers with the
    // phone from that lookup, then sends the contact. The new id 42 and kind newUser21 replace the
    // stored ones.
    QTest::newRow("older account") << "Slow on start" << "a@b.c" << QVariant("900") << QVariant("newUser17") << id42
                                   << QByteArray(R"({"code":200,"data":{"phone":"13900000000"}})") << 0
                                   << QStringList{"/index.php", insert, edit} << "mineFeedbackSubmitSuccess" << true
                                   << "42" << "newUser21";
    // A lookup reply without data still goes on and registers with an empty phone.
    QTest::newRow("older account without data") << "Slow on start" << "a@b.c" << QVariant("900") << QVariant("newUser17")
                                                << id42 << QByteArray(R"({"code":200})") << 0
                                                << QStringList{"/index.php", insert, edit} << "mineFeedbackSubmitSuccess"
                                                << true << "42" << "newUser21";
    // A failed lookup stops the submit there. Nothing else is sent, and identifier 900 and kind
    // newUser17 stay stored.
    QTest::newRow("older account lookup fails") << "Slow on start" << "a@b.c" << QVariant("900") << QVariant("newUser17")
                                                << id42 << QByteArray(R"({"code":500})") << 0 << QStringList{"/index.php"}
                                                << "chatUserFeedbackFailed" << false << "900" << "newUser17";
    // Nothing can take the contact handle of an identifier without a record kind: not sent, and said so.
    QTest::newRow("identifier without kind") << "Slow on start" << "a@b.c" << QVariant("57") << QVariant() << QByteArray()
                                             << QByteArray() << 0 << QStringList{} << "chatUserFeedbackFailed" << false
                                             << "57" << QString();
    // Only the contact update fails, with status 500, so the form stays open with both fields as
    // typed.
    QTest::newRow("contact request fails") << "Slow on start" << "a@b.c" << QVariant("57") << QVariant("newUser21")
                                           << QByteArray() << QByteArray() << 500 << QStringList{edit}
                                           << "chatUserFeedbackFailed" << false << "57" << "newUser21";
}

void FeedbackTest::submitRoads()
{
    QFETCH(QString, text);
    QFETCH(QString, contact);
    QFETCH(QVariant, identifier);
    QFETCH(QVariant, kind);
    QFETCH(QByteArray, registerReply);
    QFETCH(QByteArray, lookupReply);
    QFETCH(int, contactStatus);
    QFETCH(QStringList, paths);
    QFETCH(QString, toastKey);
    QFETCH(bool, closes);
    QFETCH(QString, uid);
    QFETCH(QString, storedKind);
    // Rows with no identifier or kind pass an invalid QVariant here. The closing checks read a
    // missing value as an empty string.
    store(kUserUUID, identifier);
    store(kUserType, kind);
    // Only rows that name a reply override the devserver's own reply for that path.
    if (!registerReply.isEmpty())
        server.setReply(QStringLiteral("/api/insertUser"), {200, registerReply});
    if (!lookupReply.isEmpty())
        server.setReply(QStringLiteral("/index.php"), {200, lookupReply});
    // A zero status keeps the devserver's own contact reply. Any other status answers with that
    // status and an empty JSON object.
    if (contactStatus)
        server.setReply(QStringLiteral("/api/editUserInfo"), {contactStatus, QByteArray("{}")});

    FeedbackForm f;
    QTRY_VERIFY(f.form->isAppeared());
    f.submit(text, contact);
    // An empty toast key means no overlay may remain at all, not merely one with empty text.
    if (!toastKey.isEmpty())
        QTRY_COMPARE_WITH_TIMEOUT(toastText(), localizedString(toastKey), waits::kReplyMs);
    else
        QTRY_VERIFY_WITH_TIMEOUT(!currentOverlay(), waits::kReplyMs);
    // For rows that stay open this passes at once, so it only waits on rows whose submit pops the
    // form.
    QTRY_COMPARE_WITH_TIMEOUT(!f.isOpen(), closes, waits::kReplyMs);
    QStringList sent;
    for (const auto& request : server.requests())
        sent << request.path;
    // The whole list is compared in order. For an older account it must be /index.php, then the
    // registration, then the contact update.
    QCOMPARE(sent, paths);

    if (paths.contains(QStringLiteral("/api/editUserInfo"))) {
        QCOMPARE(server.requests(QStringLiteral("/api/editUserInfo")).front().json,
                 QJsonValue(QJsonObject{{"uid", uid}, {"phone", contact}, {"app_id", "1875320964"}}));
    }
    if (paths.contains(QStringLiteral("/index.php"))) {
        QCOMPARE(server.requests(QStringLiteral("/index.php")).front().json, QJsonValue(QJsonObject{{"old_uid", "900"}}));
        // More than one path means registration followed the lookup. Its phone is the one from the
        // lookup reply, or empty when the reply had none.
        if (paths.size() > 1) {
            const QString phone = lookupReply.contains("phone") ? QStringLiteral("13900000000") : QString();
            QCOMPARE(server.requests(QStringLiteral("/api/insertUser")).front().json,
                     QJsonValue(QJsonObject{{"app_id", "1875320964"}, {"old_uid", "900"}, {"phone", phone}}));
        }
    }
    // value_or turns a missing record into an empty string, matching the rows that leave nothing
    // stored.
    QCOMPARE(stored(kUserUUID).value_or(QString()), uid);
    QCOMPARE(stored(kUserType).value_or(QString()), storedKind);
    // A form that stays open keeps what was typed, so it can be sent again.
    if (!closes) {
        QCOMPARE(f.form->textView->text(), text);
        QCOMPARE(f.form->connectTextF->text(), contact);
    }
}

void FeedbackTest::failedContactThenSubmitAgainSendsOnlyTheContact()
{
    // Registration succeeds with id 42 but the contact update fails, and the id must be stored
    // anyway.
    server.setReply(QStringLiteral("/api/insertUser"), {200, QByteArray(R"({"code":200,"data":{"id":42}})")});
    server.setReply(QStringLiteral("/api/editUserInfo"), {500, QByteArray()});
    FeedbackForm f;
    f.submit(QStringLiteral("Slow"), QStringLiteral("a@b.c"));
    QTRY_COMPARE_WITH_TIMEOUT(toastText(), localizedString(QStringLiteral("chatUserFeedbackFailed")), waits::kReplyMs);
    QCOMPARE(stored(kUserUUID), QStringLiteral("42"));
    // The reset drops the failing reply and the recorded requests, so the second submit is counted
    // on its own.
    server.reset();
    QTRY_VERIFY(!currentOverlay());
    f.submit(QStringLiteral("Slow"), QStringLiteral("a@b.c"));
    QTRY_VERIFY_WITH_TIMEOUT(!f.isOpen(), waits::kReplyMs);
    // With the identifier already stored, the second submit goes straight to the contact update
    // and does not register again.
    QCOMPARE(server.requests().size(), 1);
    QCOMPARE(server.requests().front().path, QStringLiteral("/api/editUserInfo"));
}

void FeedbackTest::contactLabelHead_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<int>("head");
    QTest::addColumn<double>("size");
    // head is the length of the bold run at the start of the contact label. Both it and the font
    // size depend on the language.
    QTest::newRow("zh-Hans") << "zh-Hans" << 4 << 22.0;
    QTest::newRow("zh-Hant") << "zh-Hant" << 4 << 22.0;
    QTest::newRow("en") << "en" << 19 << 11.0;
}

void FeedbackTest::contactLabelHead()
{
    QFETCH(QString, language);
    QFETCH(int, head);
    QFETCH(double, size);
    kit::UserDefaults::standardUserDefaults().setObject(language, QStringLiteral("configurationLanguage"));
    FeedbackForm f;
    QTRY_VERIFY(f.form->isAppeared());
    const kit::AttributedString& text = f.form->connectTitleL->attributedText();
    QCOMPARE(text.string, localizedString(QStringLiteral("mineFeedbackConnect")));
    // The label has exactly one run, starting at 0, in bold white, and the rest of its text
    // carries no run.
    QCOMPARE(text.runs.size(), size_t(1));
    QCOMPARE(text.runs[0].location, 0);
    QCOMPARE(text.runs[0].length, head);
    QCOMPARE(text.runs[0].font->pointSize(), size);
    QCOMPARE(text.runs[0].font->weight(), kit::Font::Weight::Bold);
    QCOMPARE(*text.runs[0].color, QColor(Qt::white));

    // The grid is not shown: the contact label follows the text view.
    QVERIFY(!f.form->colV->parentWidget());
    // The contact title sits 10 below the text view, and the hidden grid's frame still starts at
    // the text view's bottom. The button sits 32 below the contact field and spans 335 of the 375
    // width from x 20.
    QCOMPARE(f.form->connectTitleL->frame().y, f.form->textView->frame().maxY() + 10);
    QCOMPARE(f.form->colV->frame(), (kit::Rect{0, f.form->textView->frame().maxY(), 375, 105}));
    QCOMPARE(f.form->submitBtn->frame(), (kit::Rect{20, f.form->connectTextF->frame().maxY() + 32, 335, 44}));
    // Sample text in the form's language fills the text view for the snapshot.
    f.form->textView->setText(language == QLatin1String("en") ? QStringLiteral("The answers could be longer.")
                                                              : QStringLiteral("希望回答可以更详细一些。"));
    saveSnapshot(&f.window, QStringLiteral("user-feedback-") + language);
}

void FeedbackTest::pictureGrid()
{
    QStringList pictures;
    // Saves four pictures of distinct sizes, 40 to 43 by 30, and distinct hues under the temporary
    // home.
    for (int i = 0; i < 4; ++i) {
        QImage image(40 + i, 30, QImage::Format_RGB32);
        image.fill(QColor::fromHsv(i * 80, 200, 200));
        pictures << home->path() + QStringLiteral("/picture%1.png").arg(i);
        QVERIFY(image.save(pictures.back()));
    }
    // Lists the tiles in order, putting + before the add tile's image name. Comparing names keeps
    // the checks free of pixel comparisons.
    const auto names = [](const QVFeedbackViewController* form) {
        QStringList shown;
        for (const auto& tile : form->imgModels)
            shown << (tile->isTouch ? QStringLiteral("+") : QString()) + pictureName(tile->img);
        return shown;
    };
    // Scripts the next pictures and selects the last tile, which is the add tile, then waits for
    // exactly one more opening of the picker.
    const auto pick = [&](FeedbackForm& f, const QStringList& chosen) {
        files->nextPictures = chosen;
        const int before = files->openedWith.size();
        // The last index is imgModels.size() - 1, for example 2 when two pictures are held.
        f.form->didSelectItemAtIndexPath(f.form->colV, {0, int(f.form->imgModels.size()) - 1});
        QTRY_COMPARE(files->openedWith.size(), before + 1);
    };

    FeedbackForm f;
    QTRY_VERIFY(f.form->isAppeared());
    // With nothing held, the grid holds only the add tile.
    QCOMPARE(names(f.form), QStringList{"+shangchuan"});
    QCOMPARE(f.form->colV->numberOfItemsInSection(0), 1);

    pick(f, {pictures[0], pictures[1]});
    // Once pictures are held, the add tile changes its image and follows them.
    QTRY_COMPARE(names(f.form), (QStringList{"picture0", "picture1", "+icon_jiahao_104_fabu_black"}));
    QCOMPARE(f.form->imgs.size(), size_t(2));
    QCOMPARE(f.form->colV->numberOfItemsInSection(0), 3);

    // The picker opens with the held pictures chosen; its result replaces them.
    pick(f, {pictures[0], pictures[1], pictures[2], pictures[3]});
    QCOMPARE(files->openedWith.last(), (QStringList{pictures[0], pictures[1]}));
    QTRY_COMPARE(f.form->imgs.size(), size_t(3)); // at most three
    // Only the first three of the four chosen pictures are kept, and with three held no add tile
    // is shown.
    QCOMPARE(names(f.form), (QStringList{"picture0", "picture1", "picture2"}));
    // A picture tile does nothing when tapped.
    f.form->didSelectItemAtIndexPath(f.form->colV, {0, 0});
    QCoreApplication::processEvents();
    // The count is still two, so the tap on a picture tile did not open the picker.
    QCOMPARE(files->openedWith.size(), 2);

    // Deleting one of three pictures brings the add tile back with its first image, and assets
    // keeps the remaining paths in order.
    f.form->deletePicture({0, 1});
    QCOMPARE(names(f.form), (QStringList{"picture0", "picture2", "+shangchuan"}));
    QCOMPARE(f.form->assets, (std::vector<kit::PhotoAsset>{{pictures[0]}, {pictures[2]}}));
    f.form->deletePicture({0, 0});
    QCOMPARE(names(f.form), (QStringList{"picture2", "+shangchuan"}));
    pick(f, {pictures[3]});
    // The picker opened with only the one held picture, and its single result replaces it.
    QCOMPARE(files->openedWith.last(), QStringList{pictures[2]});
    QTRY_COMPARE(names(f.form), (QStringList{"picture3", "+icon_jiahao_104_fabu_black"}));
}

void FeedbackTest::pickerOpensOnlyWithPhotoAccess_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("opens");
    // status is the access state before the tap, and answer is what a request for access returns.
    // Following the row names, the picker opens only when access is authorised or asked for and
    // granted.
    QTest::newRow("authorised") << 3 << 3 << true;
    QTest::newRow("asked and granted") << 0 << 3 << true;
    QTest::newRow("asked and refused") << 0 << 2 << false;
    QTest::newRow("denied") << 2 << 3 << false;
    QTest::newRow("limited") << 4 << 3 << false;
}

void FeedbackTest::pickerOpensOnlyWithPhotoAccess()
{
    QFETCH(int, status);
    QFETCH(int, answer);
    QFETCH(bool, opens);
    files->status = kit::PhotoAuthorizationStatus(status);
    files->answer = kit::PhotoAuthorizationStatus(answer);
    FeedbackForm f;
    QTRY_VERIFY(f.form->isAppeared());
    // Index 0 is the add tile, because nothing is held yet.
    f.form->didSelectItemAtIndexPath(f.form->colV, {0, 0});
    if (opens) {
        QTRY_COMPARE(files->openedWith.size(), 1);
    } else {
        // A picker would open on the next turns of the loop (the answer, then the main-queue step).
        for (int turn = 0; turn < 3; ++turn)
            QCoreApplication::processEvents();
        QCOMPARE(files->openedWith.size(), 0);
    }
    // Access is asked for only in the rows that start at status 0. Every other status is used as
    // it stands.
    QCOMPARE(files->authorizationRequests, status == 0 ? 1 : 0);
}

QTEST_MAIN(FeedbackTest)
#include "tst_feedback.moc"
