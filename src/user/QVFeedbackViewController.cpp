/*
 * Runs the feedback form: it builds the text view, contact label, contact field and submit button,
 * and on submit it decides how the contact handle reaches the user record. A submit runs through
 * checks in order (feedback text, contact, stored identifier, stored kind). It ends in one of
 * these: a toast; a short busy pause then a pop; registration followed by sendContact; a look-up
 * of the old account, then registration, then sendContact; or sendContact straight away. Each
 * network step shows the busy overlay and hides it in its reply. Callbacks hold the form through a
 * QPointer, so a closed form only skips its own updates. The picture grid keeps imgs, assets and
 * imgModels in step, with an add tile after the pictures while fewer than kMaxPictures are picked.
 */
#include "user/QVFeedbackViewController.h"

#include "app/QVOwnedViews.h"
#include "services/QVColor.h"
#include "services/QVLayout.h"
#include "services/QVLocalization.h"
#include "services/QVNetworkRequest.h"
#include "services/QVToast.h"
#include "services/QVUrl.h"
#include "services/QVUserInfo.h"
#include "services/QVUserReply.h"
#include "user/QVPicCollectionViewCell.h"
#include "user/QVPicModel.h"
#include "widgets/QVTextView.h"

#include "kit/core/Dispatch.h"
#include "kit/core/UserDefaults.h"
#include "kit/ui/Button.h"
#include "kit/ui/CollectionView.h"
#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/TextField.h"

#include <cmath>

namespace {

// Reuse identifier for the grid's cells; registration in setUpUI and dequeuing in
// cellForItemAtIndexPath must use the same string.
const QString kCellIdentifier = QStringLiteral("QVPicCollectionViewCell");
// Stored account kind that marks an older account; submitBtnClick migrates such an account before
// it sends the contact.
const auto kOldAccount = QStringLiteral("newUser17");

// Builds the grid's add tile: isTouch makes a tap on it open the photo picker and hides its delete
// button.
std::shared_ptr<QVPicModel> addTile(const QString& picture)
{
    auto tile = std::make_shared<QVPicModel>();
    tile->img = kit::Image::named(picture);
    tile->isTouch = true;
    return tile;
}

const QColor& borderColor()
{
    // A function-local static, built on the first call and then shared by the text view's and the
    // contact field's borders.
    static const QColor colour = initWithColor(QStringLiteral("#3D5E5E"));
    return colour;
}

const QColor& hintColor()
{
    static const QColor colour = initWithColor(QStringLiteral("#576372"));
    return colour;
}

} // namespace

// Views made here exist before setUpUI styles them; ownedFields lists them for releaseOwnedViews
// in the destructor.
QVFeedbackViewController::QVFeedbackViewController()
    : titleButton(new kit::Button)
    , connectTitleL(new kit::Label)
    , connectTextF(new kit::TextField)
    , submitBtn(new kit::Button)
    , ownedFields{titleButton, connectTitleL, connectTextF, submitBtn}
{
}

QVFeedbackViewController::~QVFeedbackViewController()
{
    // colV is only created in setUpUI, so it joins the list at destruction rather than in the
    // constructor.
    ownedFields.emplace_back(colV.data());
    releaseOwnedViews(ownedFields);
}

void QVFeedbackViewController::viewDidLoad()
{
    // reloadData below goes through colV, which only setUpUI creates, so the UI must be set up by
    // the time this add tile is pushed; the grid then starts with this single tile.
    QVBaseViewController::viewDidLoad();
    imgModels.push_back(addTile(QStringLiteral("shangchuan")));
    colV->reloadData();
}

void QVFeedbackViewController::setUpUI()
{
    const double W = kScreenWidth();
    kit::View* root = view();
    root->setBackgroundColor(Qt::black);
    setTitle(localizedString(QStringLiteral("mineFeedbackTitle")));

    titleButton->setImage(kit::Image::named(QStringLiteral("椭圆形备份 4")));
    titleButton->setTitle(localizedString(QStringLiteral("mineFeedbackDes")));
    titleButton->setTitleColor(Qt::white);
    titleButton->sizeToFit();
    titleButton->setOrigin({26, 20});
    titleButton->setImageEdgeInsets({0, -6, 0, 0});
    // The button serves only as a heading, so it takes no taps.
    titleButton->setUserInteractionEnabled(false);
    root->addSubview(titleButton);

    // Placed 12 points below the heading, 20 points in from each side, 120 points tall.
    textView = new QVTextView(kit::Rect{20, titleButton->frame().maxY() + 12, W - 40, 120});
    // The text sits 12 points further in on every side than a plain text view's.
    const kit::EdgeInsets inset = textView->textContainerInset();
    textView->setTextContainerInset({inset.top + 12, inset.left + 12, inset.bottom + 12, inset.right + 12});
    textView->setFont(kit::Font::systemFont(14));
    textView->setColor(Qt::white);
    textView->setTextColor(Qt::white);
    textView->setPlaceholder(localizedString(QStringLiteral("mineFeedbackPlace")));
    textView->setPlaceholderColor(hintColor());
    textView->setBackgroundColor(Qt::black);
    textView->setClipsToBounds(true);
    textView->setCornerRadius(9);
    textView->setBorder(1, borderColor());
    root->addSubview(textView);

    // The picture grid is filled but, as the form is laid out, never added to the view.
    const double S = std::floor((W - 60) / 3);
    // With W = 375, S = floor(315 / 3) = 105: three tiles, two 10-point gaps and the two 20-point
    // content insets fill 20 + 315 + 20 + 20 = 375.
    kit::CollectionViewFlowLayout layout;
    layout.itemSize = {S, S};
    layout.minimumLineSpacing = 0;
    layout.minimumInteritemSpacing = 10;
    colV = new kit::CollectionView(kit::Rect{0, textView->frame().maxY(), W, S}, layout);
    colV->setContentInset({0, 20, 0, 20});
    colV->setBackgroundColor(darkBackgroundColor());
    colV->registerClass<QVPicCollectionViewCell>(kCellIdentifier);
    // The form is both data source and delegate, so the grid reads imgModels through
    // numberOfItemsInSection and cellForItemAtIndexPath.
    colV->setDataSource(this);
    colV->setDelegate(this);

    // Placed from textView's bottom rather than colV's, so the contact label takes the space the
    // grid would have used.
    connectTitleL->setFrame({20, textView->frame().maxY() + 10, W - 40, 30});
    connectTitleL->setFont(kit::Font::systemFont(11));
    connectTitleL->setTextColor(paleTextColor());
    connectTitleL->setNumberOfLines(0);
    // The attributed text is set after the plain font and colour; its leading characters get their
    // own bold font and white colour.
    setUpContactLabel();
    root->addSubview(connectTitleL);

    connectTextF->setFrame({20, connectTitleL->frame().maxY() + 10, W - 40, 54});
    connectTextF->setPlaceholder(localizedString(QStringLiteral("mineFeedbackConnectPlace")));
    connectTextF->setPlaceholderColor(hintColor());
    // A blank 10-point left view, always shown, keeps the typed text off the rounded border.
    connectTextF->setLeftView(new kit::View(kit::Rect{0, 0, 10, 54}));
    connectTextF->setLeftViewMode(kit::TextField::ViewMode::Always);
    connectTextF->setBackgroundColor(Qt::black);
    connectTextF->setClipsToBounds(true);
    connectTextF->setCornerRadius(9);
    connectTextF->setBorder(1, borderColor());
    connectTextF->setText(QString());
    connectTextF->setTextColor(Qt::white);
    root->addSubview(connectTextF);

    submitBtn->setFrame({20, connectTextF->frame().maxY() + 32, W - 40, 44});
    submitBtn->setBackgroundColor(initWithColor(QStringLiteral("31C4B7")));
    submitBtn->addTarget(this, kit::Button::TouchUpInside, [this](kit::Button*) { submitBtnClick(); });
    submitBtn->setClipsToBounds(true);
    submitBtn->setCornerRadius(22);
    submitBtn->setTitle(localizedString(QStringLiteral("mineFeedbackSubmit")));
    submitBtn->setTitleColor(paleTextColor());
    submitBtn->setTitleFont(kit::Font::systemFont(14, kit::Font::Weight::Medium));
    root->addSubview(submitBtn);

    // A tap anywhere on the form closes the keyboard through viewTap.
    root->addGestureRecognizer(new kit::TapGestureRecognizer([this](kit::GestureRecognizer*) { viewTap(); }));
}

void QVFeedbackViewController::setUpContactLabel()
{
    const QString text = localizedString(QStringLiteral("mineFeedbackConnect"));
    const QString language = kit::UserDefaults::standardUserDefaults().stringForKey(QStringLiteral("configurationLanguage"));
    const bool chinese = language == QLatin1String("zh-Hans") || language == QLatin1String("zh-Hant");
    kit::AttributedString attributed(text);
    // The bold head depends on the stored interface language: zh-Hans or zh-Hant bolds the first 4
    // characters at 22 points, any other language the first 19 at 11 points. std::min keeps the
    // range inside the text, so a 10-character text in English gets only 10 bold characters.
    const int head = std::min(chinese ? 4 : 19, int(text.size()));
    attributed.addAttributes(0, head, kit::Font::boldSystemFont(chinese ? 22 : 11), QColor(Qt::white));
    connectTitleL->setAttributedText(attributed);
}

void QVFeedbackViewController::viewTap()
{
    // textView is a QPointer that only setUpUI fills, so it is checked; connectTextF is made in
    // the constructor.
    if (textView)
        textView->resignFirstResponder();
    connectTextF->resignFirstResponder();
}

void QVFeedbackViewController::submitBtnClick()
{
    // A missing or empty feedback text stops here and repeats the placeholder as a toast; nothing
    // is sent.
    if (!textView || textView->text().isEmpty()) {
        showToast(localizedString(QStringLiteral("mineFeedbackPlace")));
        return;
    }
    // With no contact handle nothing is sent: the busy overlay shows for kEmptyContactSeconds,
    // then the form pops and the success toast appears, the toast even if the form has gone
    // meanwhile.
    if (connectTextF->text().isEmpty()) {
        showBusyOverlay();
        QPointer<QVFeedbackViewController> self(this);
        kit::Dispatch::mainAfter(kEmptyContactSeconds, [self] {
            hideCurrentOverlay();
            if (self && self->navigationController())
                self->navigationController()->popViewControllerAnimated(true);
            showToast(localizedString(QStringLiteral("mineFeedbackSubmitSuccess")));
        });
        return;
    }
    const std::optional<QString> identifier = QVUserInfo::storedIdentifier();
    // No stored identifier: a new user is registered with only the app id, and sendRegistration's
    // reply sends the contact under the returned identifier.
    if (!identifier || identifier->isEmpty()) {
        showBusyOverlay();
        sendRegistration(this, {{QStringLiteral("app_id"), QVUrl::appId()}});
        return;
    }
    const std::optional<QString> kind = QVUserInfo::storedKind();
    if (!kind || kind->isEmpty()) {
        // An identifier from the streaming back end's login has no user record to take the
        // contact handle: say it was not sent rather than report a success.
        showToast(localizedString(QStringLiteral("chatUserFeedbackFailed")));
        return;
    }
    // An older account is first looked up by its old uid; only a JSON object with a success code
    // goes on to registration, carrying the old uid and the phone found for it.
    if (*kind == kOldAccount) {
        showBusyOverlay();
        QPointer<QVFeedbackViewController> self(this);
        // Copied so the lambda keeps the identifier even if the form is destroyed before the
        // reply.
        const QString oldIdentifier = *identifier;
        QVNetworkRequest::postRequest(
            QVUrl::originalInfoUrl(), QMap<QString, QString>{{QStringLiteral("old_uid"), oldIdentifier}},
            [self, oldIdentifier](const auto&, const auto&, const std::optional<QByteArray>& data, bool success) {
                hideCurrentOverlay();
                const QVUserReply::Parsed reply = QVUserReply::read(data, success);
                // A reply that is not JSON ends silently: the overlay is already hidden and no
                // toast appears.
                if (reply.kind == QVUserReply::Kind::NotJson)
                    return;
                if (reply.kind != QVUserReply::Kind::Object || !QVUserReply::hasSuccessCode(reply.object)) {
                    showToast(localizedString(QStringLiteral("chatUserFeedbackFailed")));
                    return;
                }
                // The overlay was just hidden; it shows again for the registration, whose reply
                // hides it.
                showBusyOverlay();
                const QMap<QString, QString> body{{QStringLiteral("app_id"), QVUrl::appId()},
                                                  {QStringLiteral("old_uid"), oldIdentifier},
                                                  {QStringLiteral("phone"), QVUserReply::lookedUpPhone(reply.object)}};
                // Also when the form has gone: the new record is stored all the same.
                sendRegistration(self, body);
            });
        return;
    }
    // An existing user record: the contact goes straight to it.
    sendContact(*identifier);
}

void QVFeedbackViewController::sendRegistration(QPointer<QVFeedbackViewController> self,
                                                const QMap<QString, QString>& body)
{
    // Static and given a QPointer, so the migration reply can still call it after the form has
    // gone.
    QVNetworkRequest::postRequest(QVUrl::insertUserUrl(), body,
                                  [self](const auto&, const auto&, const std::optional<QByteArray>& data, bool success) {
                                      hideCurrentOverlay();
                                      const QVUserReply::Parsed reply = QVUserReply::read(data, success);
                                      if (reply.kind == QVUserReply::Kind::NotJson)
                                          return;
                                      // Only a JSON object can yield an identifier; any other
                                      // parsed reply, or an object without one, ends in the
                                      // failure toast.
                                      const std::optional<QString> id = reply.kind == QVUserReply::Kind::Object
                                          ? QVUserReply::registeredIdentifier(reply.object)
                                          : std::nullopt;
                                      if (!id) {
                                          showToast(localizedString(QStringLiteral("chatUserFeedbackFailed")));
                                          return;
                                      }
                                      // sendContact reads the contact field, so it runs only while
                                      // the form exists; the registration is stored either way.
                                      if (self)
                                          self->sendContact(*id);
                                      QVUserInfo::storeRegistration(*id);
                                  });
}

void QVFeedbackViewController::sendContact(const QString& uid)
{
    // The request body copies the contact text now, so later edits to the field do not change what
    // is sent.
    showBusyOverlay();
    QPointer<QVFeedbackViewController> self(this);
    QVNetworkRequest::postRequest(QVUrl::editUserInfoUrl(),
                                  QMap<QString, QString>{{QStringLiteral("uid"), uid},
                                                         {QStringLiteral("phone"), connectTextF->text()},
                                                         {QStringLiteral("app_id"), QVUrl::appId()}},
                                  [self](const auto&, const auto&, const std::optional<QByteArray>&, bool success) {
                                      hideCurrentOverlay();
                                      // Only the success flag is checked; the reply body is not
                                      // read.
                                      if (!success) {
                                          showToast(localizedString(QStringLiteral("chatUserFeedbackFailed")));
                                          return;
                                      }
                                      showToast(localizedString(QStringLiteral("mineFeedbackSubmitSuccess")));
                                      // The form is popped only if it still exists and sits in a
                                      // navigation stack.
                                      if (self && self->navigationController())
                                          self->navigationController()->popViewControllerAnimated(true);
                                  });
}

// The picture grid.

int QVFeedbackViewController::numberOfItemsInSection(kit::CollectionView*, int) { return int(imgModels.size()); }

// Each cell gets the tile at its row and a delete block bound to that row; every edit of imgModels
// in this file ends in reloadData.
kit::CollectionViewCell* QVFeedbackViewController::cellForItemAtIndexPath(kit::CollectionView* collection,
                                                                         kit::IndexPath indexPath)
{
    auto* cell = qobject_cast<QVPicCollectionViewCell*>(collection->dequeueReusableCell(kCellIdentifier, indexPath));
    // A dequeued cell of another class yields no cell.
    if (!cell)
        return nullptr;
    // at() throws on a row past the end of imgModels instead of reading beyond it.
    cell->setImgModel(imgModels.at(size_t(indexPath.item())));
    QPointer<QVFeedbackViewController> self(this);
    // The block holds the form weakly, so a tap after the form is gone does nothing.
    cell->picDeleteBlock = [self, indexPath] {
        if (self)
            self->deletePicture(indexPath);
    };
    return cell;
}

void QVFeedbackViewController::didSelectItemAtIndexPath(kit::CollectionView*, kit::IndexPath indexPath)
{
    const size_t row = size_t(indexPath.item());
    // Only the add tile (isTouch) reacts; picked pictures and rows past the end are ignored.
    if (row >= imgModels.size() || !imgModels[row]->isTouch)
        return;
    QPointer<QVFeedbackViewController> self(this);
    // open always hops to the main queue and checks the form again there, whichever authorization
    // path led to it.
    const auto open = [self] {
        kit::Dispatch::mainAsync([self] {
            if (self)
                self->showPhotoPicker();
        });
    };
    switch (kit::PhotoLibrary::authorizationStatus()) {
    case kit::PhotoAuthorizationStatus::Authorized:
        open();
        break;
    // Not yet asked: the user is asked, and only an Authorized answer opens the picker; every
    // other status falls to default and does nothing.
    case kit::PhotoAuthorizationStatus::NotDetermined:
        kit::PhotoLibrary::requestAuthorization([open](kit::PhotoAuthorizationStatus answer) {
            if (answer == kit::PhotoAuthorizationStatus::Authorized)
                open();
        });
        break;
    default:
        break;
    }
}

void QVFeedbackViewController::showPhotoPicker()
{
    auto* picker = new kit::PhotoPickerController(kMaxPictures, 3, this);
    // Still pictures only: no camera and no video.
    picker->allowTakePicture = false;
    picker->allowTakeVideo = false;
    picker->allowPickingVideo = false;
    picker->pushPhotoPickerVc = true;
    // Passing the current assets preselects them, so the picker returns the whole new selection
    // and applyPickedPhotos replaces it rather than appending.
    picker->selectedAssets = assets;
    picker->fullScreen = true;
    picker->presentFrom(view(), true);
}

void QVFeedbackViewController::didFinishPickingPhotos(kit::PhotoPickerController*, const std::vector<kit::Image>& photos,
                                                      const std::vector<kit::PhotoAsset>& pickedAssets)
{
    applyPickedPhotos(photos, pickedAssets);
}

void QVFeedbackViewController::applyPickedPhotos(const std::vector<kit::Image>& pictures,
                                                 const std::vector<kit::PhotoAsset>& pickedAssets)
{
    // imgs, assets and imgModels are rebuilt together, so row i names the same picture in each.
    // Two pictures give three tiles (two pictures and the add tile); three pictures give three
    // tiles and no add tile.
    imgs = pictures;
    assets = pickedAssets;
    imgModels.clear();
    for (const kit::Image& picture : pictures) {
        auto tile = std::make_shared<QVPicModel>();
        tile->img = picture;
        imgModels.push_back(tile);
    }
    if (pictures.size() != size_t(kMaxPictures))
        imgModels.push_back(addTile(QStringLiteral("icon_jiahao_104_fabu_black")));
    colV->reloadData();
}

void QVFeedbackViewController::deletePicture(kit::IndexPath indexPath)
{
    const size_t row = size_t(indexPath.item());
    // A full grid has no add tile, so one is appended before the removal. Example: with three
    // pictures, deleting row 1 grows imgModels to 4, then removes row 1, leaving picture 0,
    // picture 2 and the add tile; imgs and assets drop to 2.
    if (imgs.size() == size_t(kMaxPictures))
        imgModels.push_back(addTile(QStringLiteral("shangchuan")));
    // Each erase is bounded by its own vector's size, so a row past the end of a vector leaves
    // that vector alone.
    if (row < imgs.size())
        imgs.erase(imgs.begin() + qsizetype(row));
    if (row < assets.size())
        assets.erase(assets.begin() + qsizetype(row));
    if (row < imgModels.size())
        imgModels.erase(imgModels.begin() + qsizetype(row));
    colV->reloadData();
}
