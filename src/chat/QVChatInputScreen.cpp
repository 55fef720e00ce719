/*
 * Holds the chat table and input bar that the chat-style screens share, built onto the owner's
 * root view. setUpChatTable must run before setUpInputBar, which pins the bar to the table's
 * bottom edge and the stop button above the bar. The keyboard handlers and the input refit keep
 * that chain, resizing the table and moving the bar and stop button with it. Rows come from
 * rowCount and frameAtRow, and the table callbacks hand them to QVChatRows. Observers are
 * registered under the owner, so the one removal in the destructor drops them all.
 */
#include "chat/QVChatInputScreen.h"

#include "chat/QVBubbleFrameModel.h"
#include "chat/QVChatRows.h"
#include "services/QVColor.h"
#include "services/QVLayout.h"
#include "services/QVLocalization.h"
#include "services/QVNetworkAvailable.h"
#include "services/QVToast.h"

#include "kit/core/NotificationCenter.h"
#include "kit/ui/Application.h"
#include "kit/ui/Button.h"
#include "kit/ui/Keyboard.h"
#include "kit/ui/Label.h"
#include "kit/ui/TableView.h"
#include "kit/ui/TextView.h"

#include <algorithm>

namespace {
QString L(const char* key) { return localizedString(QString::fromLatin1(key)); }
} // namespace

QVChatInputScreen::QVChatInputScreen(QObject* owner)
    : owner(owner)
{
    // Whichever screen is in front: an answer on a screen out of sight is lost all the same.
    kit::NotificationCenter::defaultCenter().addObserver(owner, kit::Application::willTerminateNotification, nullptr,
                                                         [this](const kit::Notification&) { applicationWillTerminate(); });
}

QVChatInputScreen::~QVChatInputScreen()
{
    // The view goes after this part of the screen, and its input losing focus posts will-hide:
    // no block may reach the screen from here on.
    kit::NotificationCenter::defaultCenter().removeObserver(owner);
    // The table's data source and delegate point at this object; they are cleared only while
    // tableGuard still holds the table.
    if (tableGuard) {
        tableGuard->setDataSource(nullptr);
        tableGuard->setDelegate(nullptr);
    }
}

// ---- set-up -------------------------------------------------------------------------------------

void QVChatInputScreen::setUpChatTable(kit::View* root, kit::Rect frame, const QColor& background)
{
    chatTabV = new kit::TableView(frame);
    tableGuard = chatTabV;
    chatTabV->setBackgroundColor(background);
    chatTabV->setDataSource(this);
    chatTabV->setDelegate(this);
    chatTabV->setSeparatorStyle(kit::TableView::SeparatorStyle::None);
    chatTabV->setShowsVerticalScrollIndicator(false);
    root->addSubview(chatTabV);
    // The tap is targeted at the owner and its delegate is this object, so shouldReceiveTouch
    // decides which touches start it.
    auto* tap = new kit::TapGestureRecognizer;
    tap->addTarget(owner, [this](kit::GestureRecognizer*) { chatTabVTap(); });
    tap->setDelegate(this);
    chatTabV->addGestureRecognizer(tap);
}

void QVChatInputScreen::setUpInputBar(kit::View* root, const InputStyle& style)
{
    const double W = kScreenWidth();
    // The bar's top is the table's bottom edge; every later resize keeps that.
    chatV = new kit::View(kit::Rect{0, chatTabV->frame().maxY(), W, 50});
    chatV->setBackgroundColor(style.barBackground);
    root->addSubview(chatV);

    // The placeholder label lies under the transparent text view and is shown only while the text
    // is empty.
    chatLabel = new kit::Label(kit::Rect{70, 3, W - 40, 44}, chatV);
    chatLabel->setTextColor(initWithColor(QStringLiteral("#5D6B79")));
    chatLabel->setFont(kit::Font::systemFont(18));
    chatLabel->setText(style.placeholder);

    chatBtn = new kit::Button(kit::Rect{15, 7, 36, 36}, chatV);
    chatBtn->setImage(kit::Image::named(QStringLiteral("yuyin")));
    chatBtn->setTag(0);

    chatTextV = new kit::TextView(kit::Rect{60, 3, W - 80, 44}, chatV);
    chatTextV->setFont(kit::Font::systemFont(18));
    chatTextV->setCornerRadius(8);
    chatTextV->setClipsToBounds(true);
    chatTextV->setBorder(1, style.border);
    chatTextV->setReturnKeyType(kit::TextView::ReturnKeyType::Send);
    chatTextV->setTextContainerInset({11, 0, 11, 0});
    chatTextV->setLineFragmentPadding(12);
    chatTextV->setDelegate(this);
    chatTextV->setTextColor(Qt::white);
    chatTextV->setBackgroundColor(Qt::transparent);

    // Shares the text view's frame and starts hidden, so it fills the same slot when shown.
    chatVoiceBtn = new kit::Button(chatTextV->frame(), chatV);
    chatVoiceBtn->setCornerRadius(8);
    chatVoiceBtn->setClipsToBounds(true);
    chatVoiceBtn->setBorder(1, style.border);
    chatVoiceBtn->setBackgroundColor(style.talkBackground);
    chatVoiceBtn->setTitle(L("chatHoldToSpeak"));
    chatVoiceBtn->setTitleFont(kit::Font::systemFont(15, kit::Font::Weight::Medium));
    chatVoiceBtn->setTitleColor(initWithColor(QStringLiteral("#FDF7FF")));
    chatVoiceBtn->setViewHidden(true);

    // 132 wide and centred, with its bottom 22 above the bar: with the bar at y 600 it spans y 536
    // to 578.
    stopButton = new kit::Button(kit::Rect{W * 0.5 - 66, chatV->frame().y - 22 - 42, 132, 42});
    stopButton->setImage(kit::Image::named(style.stopImage));
    stopButton->setViewHidden(true);
    stopButton->addTarget(owner, kit::Button::TouchUpInside, [this](kit::Button*) { stopButtonClick(); });
    root->addSubview(stopButton);
}

// ---- keyboard -----------------------------------------------------------------------------------

void QVChatInputScreen::addKeyboardObservers()
{
    auto& center = kit::NotificationCenter::defaultCenter();
    center.addObserver(owner, kit::Keyboard::willShowNotification, nullptr,
                       [this](const kit::Notification& n) { keyboardWillChangeWithNotif(n); });
    center.addObserver(owner, kit::Keyboard::willHideNotification, nullptr,
                       [this](const kit::Notification& n) { keyboardwillhiddenWithNoti(n); });
}

void QVChatInputScreen::removeKeyboardObservers()
{
    // Focus is given up while the observers are still in place, so a will-hide it posts can still
    // put the bar back at rest.
    chatTextV->resignFirstResponder();
    auto& center = kit::NotificationCenter::defaultCenter();
    center.removeObserver(owner, kit::Keyboard::willShowNotification);
    center.removeObserver(owner, kit::Keyboard::willHideNotification);
}

double QVChatInputScreen::keyboardBottom(double keyboardHeight) const
{
    // The bar never sits below its resting place: a 300-high keyboard over a 34 rest gives 300,
    // and no keyboard gives 34.
    return std::max(keyboardHeight, restingBottom());
}

void QVChatInputScreen::placeBelowInputBar()
{
    stopButton->setOrigin({stopButton->frame().x, chatV->frame().y - 22 - 42});
}

void QVChatInputScreen::keyboardWillShow(const kit::Notification& notification)
{
    // While the voice overlay is up, the voice input moves the overlay's parts itself.
    const auto info = kit::Keyboard::info(notification);
    if (!info || chatOrVoice)
        return;
    const double K = keyboardBottom(info->endFrame.height);
    const kit::Rect table = chatTabV->frame();
    // The table takes what is left under the navigation bar: H 844, status bar 47, nothing above
    // the table, bar 50 and K 300 give 844 − 91 − 0 − 50 − 300 = 403. This happens at once, while
    // hiding animates.
    chatTabV->setFrame({table.x, table.y, table.width,
                        kScreenHeight() - (statusBarHeight() + 44) - heightAboveTable() - chatV->frame().height - K});
    chatV->setOrigin({chatV->frame().x, chatTabV->frame().maxY()});
    placeBelowInputBar();
    if (rowCount() > 0)
        scrollToEnd(true);
}

void QVChatInputScreen::keyboardWillHide(const kit::Notification& notification)
{
    const auto info = kit::Keyboard::info(notification);
    if (!info || chatOrVoice)
        return;
    // The animation block may run later; it does nothing once the owner has been destroyed.
    QPointer<QObject> weak(owner);
    kit::View::animate(info->duration, [weak, this] {
        if (!weak)
            return;
        const kit::Rect table = chatTabV->frame();
        chatTabV->setFrame({table.x, table.y, table.width,
                            kScreenHeight() - (statusBarHeight() + 44) - heightAboveTable() - chatV->frame().height
                                - restingBottom()});
        chatV->setOrigin({chatV->frame().x, chatTabV->frame().maxY()});
        placeBelowInputBar();
    });
}

// ---- input --------------------------------------------------------------------------------------

bool QVChatInputScreen::shouldChangeTextInRange(kit::TextView* view, kit::Range, const QString& text)
{
    if (view != chatTextV)
        return true;
    // While offline every change is refused, typing and deleting alike, with a toast.
    if (!networkAvailable.load()) {
        showToast(L("chatNetLost"));
        return false;
    }
    // Only a lone newline, the Send return key, can send; any other text goes in.
    if (text != QLatin1String("\n"))
        return true;
    // While clearButton() is not interactive, the return key neither sends nor inserts a newline.
    if (!clearButton()->isUserInteractionEnabled())
        return false;
    const QString typed = chatTextV->text();
    if (!typed.isEmpty())
        sendButtonClickWithText(typed);
    else
        showToast(L("mavroSendEmptyMsg"));
    // False in every case, so the newline never enters the text, whether it was sent or not.
    return false;
}

void QVChatInputScreen::textViewDidChange(kit::TextView* view)
{
    if (view != chatTextV)
        return;
    chatLabel->setViewHidden(!chatTextV->text().isEmpty());
    const double h = fittingInputHeight();
    // Refits only when the clamped height has changed, so ordinary typing moves nothing.
    if (h != chatTextV->frame().height)
        refitInputBar(h, true);
}

double QVChatInputScreen::fittingInputHeight() const
{
    // The text's fitting height, clamped between kInputMinHeight and kInputMaxHeight whatever the
    // text's length.
    const double fits = chatTextV->sizeThatFits({chatTextV->frame().width, kInputMaxHeight}).height;
    return std::clamp(fits, kInputMinHeight, kInputMaxHeight);
}

void QVChatInputScreen::refitInputBar(double h, bool animated)
{
    const auto refit = [this, h, animated] {
        // Read before the bar resizes, so the table shrinks by exactly the bar's growth: h going
        // from 44 to 80 takes the bar from 50 to 86 and makes the table 36 shorter.
        const double oldBarHeight = chatV->frame().height;
        const kit::Rect input = chatTextV->frame();
        chatTextV->setFrame({input.x, input.y, input.width, h});
        const kit::Rect bar = chatV->frame();
        chatV->setFrame({bar.x, bar.y, bar.width, h + 6});
        // When animated, the voice button stays 7 above the bar's bottom (y h − 37); otherwise it
        // goes 7 from the top. Both give 7 for a 50-high bar.
        chatBtn->setOrigin({chatBtn->frame().x, animated ? chatV->frame().height - 7 - 36 : 7});
        const kit::Rect table = chatTabV->frame();
        chatTabV->setFrame({table.x, table.y, table.width, table.height - (h + 6 - oldBarHeight)});
        chatV->setOrigin({chatV->frame().x, chatTabV->frame().maxY()});
        placeBelowInputBar();
        if (animated && rowCount() > 0)
            scrollToEnd(true);
    };
    if (animated)
        kit::View::animate(0.3, refit);
    else
        refit();
}

bool QVChatInputScreen::shouldReceiveTouch(kit::GestureRecognizer*, const kit::Touch& touch)
{
    // A touch on a cell's content view whose tag is 100 does not start the tap, so that view keeps
    // its touches; every other touch may dismiss the keyboard.
    if (kit::TableViewCell::isContentView(touch.view))
        return touch.viewTag() != 100;
    return true;
}

void QVChatInputScreen::chatTabVTap() { chatTextV->resignFirstResponder(); }

void QVChatInputScreen::scrollToEnd(bool animated) { QVChatRows::scrollToEnd(chatTabV, animated); }

void QVChatInputScreen::markLastRowStopped()
{
    if (rowCount() == 0)
        return;
    QVBubbleFrameModel& last = frameAtRow(rowCount() - 1);
    // The flag is set on the shared record itself, then the row is measured again from the
    // record's full content, replacing any partly shown text.
    last.chatModel()->stop = true;
    last.setChatModel(last.chatModel());
    chatTabV->reloadData();
    scrollToEnd(true);
}

QVChatModels QVChatInputScreen::recordsOnScreen() const
{
    QVChatModels records;
    records.reserve(std::size_t(rowCount()));
    for (int row = 0; row < rowCount(); ++row)
        records.push_back(frameAtRow(row).chatModel());
    return records;
}

QVChatModels QVChatInputScreen::recordsWithAnswerStopped() const
{
    QVChatModels records = recordsOnScreen();
    // A type 2 record just before the last is left out, then the last is replaced by a stopped
    // copy: [type 0, type 2, type 1] gives [type 0, stopped type 1]. The records on screen stay as
    // they were.
    if (records.size() >= 2 && records[records.size() - 2]->type == 2)
        records.erase(records.end() - 2);
    if (!records.empty()) {
        auto answer = std::make_shared<QVChatModel>(*records.back());
        answer->stop = true;
        records.back() = std::move(answer);
    }
    return records;
}

// ---- table --------------------------------------------------------------------------------------

int QVChatInputScreen::numberOfSectionsInTableView(kit::TableView*) { return QVChatRows::numberOfSections(); }

int QVChatInputScreen::numberOfRowsInSection(kit::TableView*, int section)
{
    return QVChatRows::numberOfRows(rowCount(), section);
}

std::optional<double> QVChatInputScreen::heightForRowAtIndexPath(kit::TableView*, kit::IndexPath path)
{
    // Rows outside section 0's records pass no frame, and QVChatRows decides their height.
    const bool isRecord = path.section == 0 && path.row >= 0 && path.row < rowCount();
    return QVChatRows::rowHeightOf(path.section, isRecord ? &frameAtRow(path.row) : nullptr);
}

std::optional<double> QVChatInputScreen::heightForHeaderInSection(kit::TableView*, int section)
{
    return QVChatRows::headerHeight(section);
}

kit::View* QVChatInputScreen::viewForHeaderInSection(kit::TableView*, int section) { return QVChatRows::headerView(section); }

std::optional<double> QVChatInputScreen::heightForFooterInSection(kit::TableView*, int) { return QVChatRows::footerHeight(); }

kit::View* QVChatInputScreen::viewForFooterInSection(kit::TableView*, int) { return QVChatRows::footerView(); }
