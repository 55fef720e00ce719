/*
 * Gives every generation form its layout helpers and its generate-and-reveal flow. Each form's
 * controls live in `chatHeadView`, which serves as the header of `chatTableView` and is regrown
 * through `setHeaderBottom`. Generate runs `createBtnClick`, then a token request,
 * `handleTokenReply`, the chat request and `handleChatReply`. A timer then reveals the answer one
 * piece at a time in `wordsShowOneByOne`, files the finished record in the tool's history and ends
 * in `finishReply`. Subclasses supply the tool, the prompt, the input check, the record title and
 * which controls to lock. `busy`, `emptyModel`, `plistName` and the reveal fields hold the state
 * of the one generation in flight.
 */
#include "writing/QVFormRoadViewController.h"

#include "chat/QVChatRoad.h"
#include "services/QVColor.h"
#include "services/QVLayout.h"
#include "services/QVLocalization.h"
#include "services/QVNetworkAvailable.h"
#include "services/QVNetworkRequest.h"
#include "services/QVTimer.h"
#include "services/QVToast.h"
#include "services/QVUrl.h"
#include "writing/QVArticleView.h"
#include "writing/QVCategorySaveReadTool.h"
#include "widgets/QVTextView.h"

#include "kit/core/Dispatch.h"
#include "kit/ui/Button.h"
#include "kit/text/Font.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/Pasteboard.h"
#include "kit/ui/TableView.h"
#include "kit/ui/TableViewCell.h"
#include "kit/ui/TextField.h"

#include <limits>

namespace {

QString L(const QString& key) { return localizedString(key); }
QString L(const char* key) { return localizedString(QString::fromLatin1(key)); }

const QString kChosenColour = QStringLiteral("#31C4B7");
const QString kBorderColour = QStringLiteral("#3D5E5E");
// The same duration drives both opening and closing a drop-down.
constexpr double kDropDownSeconds = 0.3;

} // namespace

QVFormRoadViewController::QVFormRoadViewController(QObject* parent)
    : QVBaseCategoryViewController(parent)
{
}

QVFormRoadViewController::~QVFormRoadViewController()
{
    // A reveal cut off by the screen's end files nothing.
    stopRevealTimer();
    // `tableGuard` still points at the table only if the table exists, so the data source is
    // cleared only on a live table.
    if (tableGuard)
        tableGuard->setDataSource(nullptr);
}

// ---- generate -----------------------------------------------------------------------------------

void QVFormRoadViewController::createBtnClick()
{
    const QVToolItem* tool = formTool();
    if (busy || !tool)
        return; // one generation at a time; a form without a tool has nothing to ask for
    // A form's `generateEndsEditing` matches at most one of the three checkpoints, so the keyboard
    // is dismissed at most once. `FirstOfAll` dismisses it even when the network test then fails;
    // `WhenBusy` dismisses it only once the input has passed.
    endEditingIf(GenerateEndsEditing::FirstOfAll);
    // The network is tested before the input, so an offline tap shows the network toast even when
    // the fields are empty.
    if (!networkAvailable) {
        showToast(L("chatNetLost"));
        return;
    }
    endEditingIf(GenerateEndsEditing::AfterNetworkTest);
    // The form returns a localization key, and that key's text becomes the toast.
    if (const auto refused = refusedInputKey()) {
        showToast(L(*refused));
        return;
    }
    endEditingIf(GenerateEndsEditing::WhenBusy);

    // Each generation starts a fresh record titled by the form. Its content is filled during the
    // reveal, and it is filed under the tool's `historyKey`, captured here so the finished reply
    // goes to this tool's history.
    setBusy(true);
    emptyModel = std::make_shared<QVChatModel>();
    emptyModel->title = historyTitle();
    const QString text = prompt();
    plistName = tool->historyKey;

    // The prompt is captured by value and the screen through a `QPointer`, so later steps can tell
    // whether the screen still exists.
    QPointer<QVFormRoadViewController> weak(this);
    QVNetworkRequest::postRequest(QVUrl::tokenUrl(), std::nullopt,
                                  [weak, text](const auto&, const auto&, const std::optional<QByteArray>& data, bool success) {
                                      handleTokenReply(weak, text, data, success);
                                  });
}

void QVFormRoadViewController::endEditingIf(GenerateEndsEditing when)
{
    if (generateEndsEditing() == when)
        viewTap();
}

// Alpha is reset to 1 in both states. When the flag turns off, Generate takes touches again
// whatever the inputs hold, until `followInput` next runs.
void QVFormRoadViewController::setBusy(bool on)
{
    busy = on;
    createBtn->setAlpha(1);
    createBtn->setTitle(L(on ? "allCreatingBtnTitle" : "allCreateBtnTitle"), kit::Button::Normal);
    createBtn->setUserInteractionEnabled(!on);
    resultTextV->setUserInteractionEnabled(!on);
    setFormControlsLocked(on);
}

// The token reply posts the chat request even for a screen that has gone; only its reply is
// dropped then.
void QVFormRoadViewController::handleTokenReply(QPointer<QVFormRoadViewController> screen, const QString& prompt,
                                                const std::optional<QByteArray>& data, bool success)
{
    // The first callback puts the screen in the failed state. The second gets the chat body and
    // hands it to `handleChatReply`.
    QVChatRoad::postOneMessage(
        prompt, data, success,
        [screen] {
            if (screen)
                screen->finishReply(true);
        },
        [screen](const std::optional<QByteArray>& body, bool ok) {
            if (screen)
                screen->handleChatReply(body, ok);
        });
}

void QVFormRoadViewController::handleChatReply(const std::optional<QByteArray>& data, bool success)
{
    // Missing data is passed on as an empty array and counts as a failed reply. No result leaves
    // the failure text shown.
    const std::optional<QString> result = QVChatRoad::chatResult(data.value_or(QByteArray()), success && data);
    if (!result) {
        finishReply(true);
        return;
    }
    // Scrolling stays off for the whole reveal and comes back in `finishReply`.
    chatTableView->setScrollEnabled(false);
    wordsOnes = QVChatRoad::splitCharacters(*result);
    resultV->setViewHidden(false);
    // The timer repeats every `kRevealInterval`. Firing it once at once shows the first piece
    // without waiting a full interval.
    wordsTimer = QVTimer::scheduledTimer(this, &QVFormRoadViewController::wordsShowOneByOne, {}, true, kRevealInterval);
    wordsTimer->appleTimer->fire();
}

// ---- reveal -------------------------------------------------------------------------------------

void QVFormRoadViewController::wordsShowOneByOne()
{
    // `wordsAdd` starts at -1, so the first call appends piece 0. With three pieces, calls one to
    // three append pieces 0, 1 and 2, and the fourth call finds `wordsAdd` == 3 and files the
    // record. With no pieces, the first call files the record at once with no content.
    wordsAdd += 1;
    if (wordsAdd == int(wordsOnes.size())) {
        stopRevealTimer();
        finishReply(false);
        // The history as this process holds it: never a read of a file whose save is under way.
        QVChatModels history = QVCategorySaveReadTool::storedModels(plistName).value_or(QVChatModels{});
        // The new record goes at the end of the stored list.
        history.push_back(emptyModel);
        QVCategorySaveReadTool::store(history, plistName);
        return;
    }
    if (wordsAdd < int(wordsOnes.size()))
        wordsAddText += wordsOnes[wordsAdd];
    resultTextV->setText(wordsAddText);
    emptyModel->content = wordsAddText;
    // Scrolls to the last character of the text shown so far.
    if (!wordsAddText.isEmpty())
        resultTextV->scrollRangeToVisible(kit::Range{wordsAddText.size() - 1, 1});

    const kit::Rect text = resultTextV->frame();
    // The text view is measured with a practically unbounded height so its full text fits. The box
    // is 38 taller: 30 for the copy-button row above the text and 8 below it.
    const double height =
        resultTextV->sizeThatFits({text.width, double(std::numeric_limits<float>::max())}).height;
    resultTextV->setFrame({text.x, text.y, text.width, height});
    const kit::Rect box = resultV->frame();
    resultV->setFrame({box.x, box.y, box.width, height + 38});
    setHeaderBottom(resultV->frame().maxY());
    // Scrolling to the bottom of row 0 keeps the growing header's lower edge in view.
    chatTableView->scrollToRowAtIndexPath(kit::IndexPath{0, 0}, kit::TableView::ScrollPosition::Bottom, true);
}

void QVFormRoadViewController::stopRevealTimer()
{
    if (wordsTimer) {
        wordsTimer->appleTimer->invalidate();
        wordsTimer.reset();
    }
    // Resetting to -1 makes the next reveal start again at the first piece.
    wordsAdd = -1;
    wordsAddText.clear();
}

void QVFormRoadViewController::finishReply(bool failed)
{
    stopRevealTimer();
    chatTableView->setScrollEnabled(true);
    setBusy(false);
    // A finished reveal only unlocks the form and leaves its text shown.
    if (!failed)
        return;
    resultV->setViewHidden(false);
    resultTextV->setText(L("createResultFailed"));
    const kit::Rect text = resultTextV->frame();
    // The failure text gets a fixed 50-point height. The box becomes 30 + 50 + 8 = 88 points, and
    // the header ends 8 below it.
    resultTextV->setFrame({text.x, text.y, text.width, 50});
    const kit::Rect box = resultV->frame();
    resultV->setFrame({box.x, box.y, box.width, resultTextV->frame().maxY() + 8});
    const kit::Rect header = chatHeadView->frame();
    chatHeadView->setFrame({header.x, header.y, header.width, resultV->frame().maxY() + 8});
    // The header is set again so the table takes in its new height.
    chatTableView->setTableHeaderView(chatHeadView);
}

// ---- copy and the menu --------------------------------------------------------------------------

void QVFormRoadViewController::resultCopyBtnClick()
{
    const QString text = resultTextV->text();
    // With no result there is nothing to copy and no toast.
    if (text.isEmpty())
        return;
    kit::Pasteboard::general().setString(text);
    showToast(L("chatLanguageCopied"));
}

void QVFormRoadViewController::menuItemClick(int row)
{
    if (menuEndsEditing())
        viewTap();
    const QVToolItem* tool = formTool();
    if (!tool)
        return;
    // Row 0 pins or unpins the tool among the commonly used. Any other row opens the tool's
    // history.
    if (row == 0)
        toggleCommonlyUsed(tool->pinFlag, tool->item());
    else
        openHistory(tool->historyKey);
}

// ---- shared set-up ------------------------------------------------------------------------------

void QVFormRoadViewController::setUpMenuTexts()
{
    const QVToolItem* tool = formTool();
    // A form without a tool builds its menu with `kTaluopaiPinFlag`.
    setUpMenuArr(tool ? tool->pinFlag : kTaluopaiPinFlag);
}

void QVFormRoadViewController::setUpFormTable()
{
    const double W = kScreenWidth();
    // The table fills the screen below the top bar (status bar + 44).
    chatTableView = new kit::TableView(kit::Rect{0, 0, W, kScreenHeight() - (statusBarHeight() + 44)});
    chatTableView->setBackgroundColor(Qt::black);
    chatTableView->setTableFooterView(new kit::View);
    chatTableView->setRowHeight(34);
    chatTableView->setDataSource(this);
    tableGuard = chatTableView;
    view()->addSubview(chatTableView);
    // The header starts at zero height. The forms' `setHeaderBottom` calls give it its height.
    chatHeadView = new kit::View(kit::Rect{0, 0, W, 0});
}

double QVFormRoadViewController::setUpTopImageAndTitle(kit::ImageView*& topImgV, kit::Label*& titleL,
                                                      const QString& imageKey, const QString& titleKey)
{
    const double W = kScreenWidth();
    topImgV = new kit::ImageView;
    topImgV->setFrame({20, 0, W - 40, 20});
    topImgV->setImage(kit::Image::named(L(imageKey)));
    // `sizeToFit` replaces the placeholder size with the image's own size, so the title's position
    // depends on the image height.
    topImgV->sizeToFit();
    chatHeadView->addSubview(topImgV);
    titleL = addHeading(L(titleKey), {20, topImgV->frame().maxY() + 10, W - 40, 20});
    // Returns the title's bottom edge, so the caller can stack the next control under it.
    return titleL->frame().maxY();
}

kit::Label* QVFormRoadViewController::addHeading(const QString& text, kit::Rect frame)
{
    auto* label = new kit::Label;
    label->setFrame(frame);
    label->setText(text);
    label->setTextColor(Qt::white);
    label->setFont(kit::Font::systemFont(16, kit::Font::Weight::Medium));
    chatHeadView->addSubview(label);
    return label;
}

kit::View* QVFormRoadViewController::addBorderedBox(kit::Rect frame, const QColor& background)
{
    auto* box = new kit::View(frame);
    box->setBackgroundColor(background);
    box->setClipsToBounds(true);
    box->setCornerRadius(8);
    box->setBorder(1, initWithColor(kBorderColour));
    chatHeadView->addSubview(box);
    return box;
}

namespace {

kit::Button* makeCleanButton()
{
    auto* button = new kit::Button;
    button->setImage(kit::Image::named(L("cleanBtnImage")), kit::Button::Normal);
    button->sizeToFit();
    return button;
}

} // namespace

QVTextView* QVFormRoadViewController::addTextBox(kit::View*& box, kit::Button*& clean, double top,
                                                  const QColor& background, const QString& placeKey,
                                                  const QString& inputKey, kit::TextViewDelegate* delegate)
{
    const double W = kScreenWidth();
    // Text boxes are always 200 points high.
    box = addBorderedBox({20, top, W - 40, 200}, background);
    clean = makeCleanButton();
    const kit::Size size{clean->frame().width, clean->frame().height};
    // The clean button sits on the box's bottom edge and is placed from the screen width, 42
    // points plus its own width in from it.
    clean->setFrame({W - 30 - 12 - size.width, 200 - size.height, size.width, size.height});
    box->addSubview(clean);

    // The text view keeps 10-point margins and stops above the clean button's row, so it is 180
    // minus the button height tall.
    auto* input = new QVTextView(kit::Rect{10, 10, box->frame().width - 20, 200 - 10 - 10 - size.height});
    input->setTextColor(Qt::white);
    input->setColor(Qt::white);
    input->setBackgroundColor(Qt::black);
    input->setFont(kit::Font::systemFont(14));
    input->setPlaceholderColor(initWithColor(QStringLiteral("#576372")));
    input->setPlaceholder(L(placeKey));
    input->setText(L(inputKey));
    input->setDelegate(delegate);
    box->addSubview(input);
    return input;
}

kit::TextField* QVFormRoadViewController::addFieldBox(kit::View*& box, kit::Button*& clean, double top,
                                                      double fieldHeight, const QColor& background,
                                                      const QString& placeKey, const QString& inputKey,
                                                      kit::TextFieldDelegate* delegate)
{
    // Field boxes are always 54 points high, whatever `fieldHeight` says. The clean button is
    // centred on their middle, at 27.
    box = addBorderedBox({20, top, kScreenWidth() - 40, 54}, background);
    const double width = box->frame().width;
    clean = makeCleanButton();
    const kit::Size size{clean->frame().width, clean->frame().height};
    clean->setFrame({width - size.width - 10, 27 - size.height / 2, size.width, size.height});
    box->addSubview(clean);

    // The field spans the box width minus the button and 20 points of margin, and takes the
    // caller's height.
    auto* field = new kit::TextField(kit::Rect{10, 0, width - size.width - 20, fieldHeight});
    field->setPlaceholder(L(placeKey));
    field->setPlaceholderColor(initWithColor(QStringLiteral("#576372")));
    field->setPlaceholderFont(kit::Font::systemFont(14, kit::Font::Weight::Medium));
    field->setText(L(inputKey));
    field->setTextColor(Qt::white);
    field->setFont(kit::Font::systemFont(16, kit::Font::Weight::Medium));
    field->setDelegate(delegate);
    box->addSubview(field);
    return field;
}

kit::Button* QVFormRoadViewController::addChoiceButton(const QString& title, kit::Rect frame, const QColor& background)
{
    auto* button = new kit::Button(frame);
    button->setTitle(title, kit::Button::Normal);
    button->setTitleFont(kit::Font::systemFont(14, kit::Font::Weight::Medium));
    button->setTitleColor(paleTextColor(), kit::Button::Normal);
    button->setBackgroundColor(background);
    button->setClipsToBounds(true);
    button->setCornerRadius(8);
    button->setBorder(1, initWithColor(kBorderColour));
    chatHeadView->addSubview(button);
    return button;
}

void QVFormRoadViewController::markChoice(kit::Button* chosen, std::initializer_list<kit::Button*> row)
{
    // Null entries are skipped. A `chosen` button that is not in `row` leaves every button black.
    for (kit::Button* button : row)
        if (button)
            button->setBackgroundColor(button == chosen ? initWithColor(kChosenColour) : QColor(Qt::black));
}

void QVFormRoadViewController::setUpCreateButton(double top)
{
    createBtn = new kit::Button(kit::Rect{20, top, kScreenWidth() - 40, 44});
    createBtn->setBackgroundColor(initWithColor(kChosenColour));
    createBtn->setTitle(L("allCreateBtnTitle"), kit::Button::Normal);
    createBtn->setTitleFont(kit::Font::systemFont(14));
    createBtn->setUserInteractionEnabled(true);
    createBtn->setAlpha(1);
    createBtn->setClipsToBounds(true);
    // A radius of 22 is half the 44-point height, which rounds both ends fully.
    createBtn->setCornerRadius(22);
    createBtn->addTarget(this, kit::Button::TouchUpInside, [this](kit::Button*) { createBtnClick(); });
    chatHeadView->addSubview(createBtn);
}

void QVFormRoadViewController::setUpResultBox(const ResultBoxStyle& style)
{
    resultV = new kit::View(kit::Rect{20, style.top, kScreenWidth() - 40, 50});
    resultV->setBackgroundColor(style.background);
    // The result box starts hidden and 50 high. The reveal and the failure path show it and resize
    // it.
    resultV->setViewHidden(true);
    resultV->setClipsToBounds(true);
    resultV->setCornerRadius(style.boxRadius);
    resultV->setBorder(1, initWithColor(kBorderColour));
    chatHeadView->addSubview(resultV);

    const kit::Rect box = resultV->frame();
    resultCopyBtn = new kit::Button(kit::Rect{box.width - 8 - 30, 0, 30, 30});
    resultCopyBtn->setImage(kit::Image::named(QStringLiteral("languagefuzhi")), kit::Button::Normal);
    resultCopyBtn->addTarget(this, kit::Button::TouchUpInside, [this](kit::Button*) { resultCopyBtnClick(); });
    resultV->addSubview(resultCopyBtn);

    resultTextV = new QVResultTextView;
    // The text starts under the 30-point copy-button row with 8-point margins, so inside the
    // initial 50-point box it is 50 - 38 = 12 high.
    resultTextV->setFrame({8, 30, box.width - 16, box.height - 38});
    resultTextV->setEditable(false);
    resultTextV->setScrollEnabled(false);
    resultTextV->setBackgroundColor(Qt::black);
    // A text radius of zero leaves the text view unclipped.
    if (style.textRadius > 0) {
        resultTextV->setClipsToBounds(true);
        resultTextV->setCornerRadius(style.textRadius);
    }
    resultTextV->setTextColor(initWithColor(QStringLiteral("#FDF7FF")));
    resultTextV->setFont(kit::Font::systemFont(14));
    resultTextV->setResultDelegate(this);
    resultV->addSubview(resultTextV);
}

void QVFormRoadViewController::setHeaderBottom(double bottom)
{
    const kit::Rect header = chatHeadView->frame();
    // The header ends 10 points below the given bottom. Setting it again makes the table lay out
    // the new height.
    chatHeadView->setFrame({header.x, header.y, header.width, bottom + 10});
    chatTableView->setTableHeaderView(chatHeadView);
}

void QVFormRoadViewController::addViewTap(bool skipRowContent)
{
    tapSkipsRowContent = skipRowContent;
    auto* tap = new kit::TapGestureRecognizer([this](kit::GestureRecognizer*) { viewTap(); });
    // With `skipRowContent`, this object filters the tap's touches, so taps on table-cell content
    // still reach the rows.
    if (skipRowContent)
        tap->setDelegate(this);
    view()->addGestureRecognizer(tap);
}

bool QVFormRoadViewController::shouldReceiveTouch(kit::GestureRecognizer*, const kit::Touch& touch)
{
    return !(tapSkipsRowContent && kit::TableViewCell::isContentView(touch.view));
}

void QVFormRoadViewController::disableGenerateAfterClean(bool emptyResult)
{
    createBtn->setUserInteractionEnabled(false);
    createBtn->setAlpha(0.5);
    // With `emptyResult`, the answer is also cleared and its box hidden.
    if (!emptyResult)
        return;
    resultTextV->setText(QString());
    resultV->setViewHidden(true);
}

void QVFormRoadViewController::followInput(bool hasInput)
{
    // While a reply is generated, typing does not change Generate, so the locked state from
    // `setBusy` holds.
    if (busy)
        return;
    createBtn->setAlpha(hasInput ? 1 : 0.5);
    createBtn->setUserInteractionEnabled(hasInput);
}

// ---- drop-downs ---------------------------------------------------------------------------------

QVArticleView* QVFormRoadViewController::makeDropDown(kit::View* box, double height, const QStringList& items)
{
    // The list hangs under its box, as wide as the box, with its items already loaded. It starts
    // hidden until `toggleDropDown` opens it.
    const kit::Rect anchor = box->frame();
    auto* list = new QVArticleView(kit::Rect{anchor.x, anchor.maxY(), anchor.width, height});
    list->arr = items;
    list->tableV->reloadData();
    list->setClipsToBounds(true);
    list->setCornerRadius(4);
    list->setMaskedCorners(kit::View::Corner::BottomLeft | kit::View::Corner::BottomRight); // hangs from its box
    list->setViewHidden(true);
    return list;
}

void QVFormRoadViewController::toggleDropDown(QVArticleView* list, kit::View* box, kit::ImageView* arrow, double height)
{
    // A shown list closes instead, so the same tap both opens and closes it.
    if (!list->isViewHidden()) {
        closeDropDown(list, box, arrow);
        return;
    }
    const kit::Rect anchor = box->frame();
    list->setViewHidden(false);
    // The list is shown at zero height, then grows to `height` while the arrow turns 180 degrees.
    list->setFrame({anchor.x, anchor.maxY(), anchor.width, 0});
    list->tableV->setFrame({0, 0, anchor.width, 0});
    QPointer<QVArticleView> weakList(list);
    QPointer<kit::ImageView> weakArrow(arrow);
    kit::View::animate(kDropDownSeconds, [weakList, weakArrow, anchor, height] {
        if (!weakList || !weakArrow)
            return;
        weakList->setFrame({anchor.x, anchor.maxY(), anchor.width, height});
        weakList->tableV->setFrame({0, 0, anchor.width, height});
        weakArrow->setTransform(1, 1, 180);
    });
}

void QVFormRoadViewController::closeDropDown(QVArticleView* list, kit::View* box, kit::ImageView* arrow)
{
    const kit::Rect anchor = box->frame();
    QPointer<QVArticleView> weakList(list);
    QPointer<kit::ImageView> weakArrow(arrow);
    kit::View::animate(
        kDropDownSeconds,
        [weakList, weakArrow, anchor] {
            if (!weakList || !weakArrow)
                return;
            weakList->setFrame({anchor.x, anchor.maxY(), anchor.width, 0});
            weakList->tableV->setFrame({0, 0, anchor.width, 0});
            weakArrow->setTransform(1, 1, 0); // unturned

        },
        [weakList](bool) {
            // The list is hidden only when the collapse ends, so it stays visible while it
            // shrinks.
            if (weakList)
                weakList->setViewHidden(true);
        });
}
