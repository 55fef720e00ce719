/*
 * Shows a pop-up list over the whole screen: the menu view covers the screen as a backdrop, holds
 * the lazily made table and, from the first show, a triangle pointing at arrowPoint. The look
 * setters recompute the list frame through setUpMenuFrame and do nothing while shown, so they act
 * during construction and between shows. showMenu draws the arrow from the full-size list frame,
 * joins the key window and grows the list from its anchor. closeMenu shrinks it back, removes the
 * menu, restores the full frame and emits closed.
 */
#include "widgets/RZPopMenu.h"

#include "kit/ui/Application.h"
#include "kit/core/ScreenProfile.h"
#include "kit/ui/Window.h"

#include <QPainter>
#include <QPainterPath>

namespace {

constexpr double kShowSeconds = 0.2;
constexpr double kCloseSeconds = 0.15;
// Fractions of the full list size at the start of the show animation and at the end of the close
// animation.
constexpr double kShowStartScale = 0.2;
constexpr double kCloseScale = 0.3;

// The arrow: a closed triangle filled with the list's colour.
class ArrowView final : public kit::View {
public:
    ArrowView(const std::vector<kit::Point>& corners, const QColor& color)
        : corners(corners)
        , color(color)
    {
        setUserInteractionEnabled(false);
    }

protected:
    // Corners are in the menu's coordinates, since the arrow view is given the menu's full bounds.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.moveTo(corners[0].toQt());
        path.lineTo(corners[1].toQt());
        path.lineTo(corners[2].toQt());
        path.closeSubpath();
        painter.fillPath(path, color);
    }

private:
    std::vector<kit::Point> corners;
    QColor color;
};

} // namespace

RZPopMenu::RZPopMenu(kit::Point arrowPoint, kit::Size menuSize, int arrowStyle)
{
    // The style is stored before point, size and the look setters, because setUpMenuFrame switches
    // on it.
    setArrowPosition(arrowStyle);
    point = arrowPoint;
    size = menuSize;
    setUpInit();
    // The table is added first; each arrow view is added later and so lies above it.
    addSubview(menuView());
}

RZPopMenu::~RZPopMenu() = default;

kit::TableView* RZPopMenu::menuView()
{
    if (!list)
        list = new kit::TableView(kit::Rect{});
    return list;
}

void RZPopMenu::setUpInit()
{
    setAlpha(0);
    setMenuViewBgColor(Qt::white);
    setMenuRadius(5);
    setArrowWidth(15);
    setArrowHeight(10);
    setCellHeight(40);
    setFrame({});
    setBackgroundColor(QColor(0, 0, 0, 0));
    kit::TableView* table = menuView();
    table->setSeparatorStyle(kit::TableView::SeparatorStyle::None);
    table->setShowsVerticalScrollIndicator(false);
    table->setBackgroundColor(Qt::white);
    table->setScrollEnabled(false);
    table->View::setAlpha(1);
    table->setCornerRadius(radius);
    table->setClipsToBounds(true);
}

void RZPopMenu::setArrowPosition(int arrowPosition)
{
    position = arrowPosition;
    // The anchor is the corner or edge midpoint next to the arrow; style 0 keeps the top-left
    // corner still while scaling, and any other value uses the top-right corner.
    static const kit::Point anchors[] = {{0, 0}, {0.5, 0}, {1, 0}, {0, 1}, {0.5, 1}, {1, 1}};
    anchor = position >= 0 && position <= 5 ? anchors[position] : kit::Point{1, 0};
}

void RZPopMenu::setUpMenuFrame()
{
    const double a = arrowW, b = arrowH, r = radius;
    const double W = size.width, H = size.height;
    const kit::Point p = point;
    switch (position) {
    // The list is placed so the arrow tip lands on arrowPoint. With a 15, b 10, r 5 and point
    // (100, 200), style 0 gives origin (84.5, 210); the arrow starts r + 3 in, at x 92.5, and
    // peaks at (100, 200).
    case 0: originPoint = {p.x - (r + 3) - a / 2, p.y + b}; break;
    case 1: originPoint = {p.x - W / 2, p.y + b}; break;
    case 2: originPoint = {p.x + (r + 3) + a / 2 - W, p.y + b}; break;
    case 3: originPoint = {p.x - (r + 3) - a / 2, p.y - b - H}; break;
    case 4: originPoint = {p.x - W / 2, p.y - b - H}; break;
    case 5: originPoint = {p.x + (r + 3) + a / 2 - W, p.y - b - H}; break;
    default: break; // no arrow: the origin stays where it was
    }
    menuView()->setFrame({originPoint.x, originPoint.y, size.width, size.height});
}

kit::Rect RZPopMenu::listFrame(double scale) const
{
    const double w = size.width, h = size.height;
    // Keeps the anchor point of the list still. For anchor (1, 0) and a 120 by 80 list at scale
    // 0.2, x moves right by 120 * 0.8 = 96, width 24, height 16, y unchanged, so the top-right
    // corner stays put.
    return {originPoint.x + anchor.x * w * (1 - scale), originPoint.y + anchor.y * h * (1 - scale), w * scale, h * scale};
}

void RZPopMenu::computeArrowPosition()
{
    // Reads the table's current frame, so it must be the full-size one from setUpMenuFrame, not a
    // scaled frame left by an animation.
    const kit::Rect f = menuView()->frame();
    const double x = f.x, y = f.y, w = f.width, h = f.height;
    const double a = arrowW, b = arrowH, r = radius;
    switch (position) {
    case 0: drawArrowInLayer({x + r + 3, y}, {x + a / 2 + r + 3, y - b}, {x + a + r + 3, y}); break;
    case 1: drawArrowInLayer({x + (w - a) / 2, y}, {x + w / 2, y - b}, {x + (w + a) / 2, y}); break;
    case 2: drawArrowInLayer({x + w - a - (r + 3), y}, {x + w - a / 2 - (r + 3), y - b}, {x + w - (r + 3), y}); break;
    case 3: drawArrowInLayer({x + r + 3, y + h}, {x + a / 2 + r + 3, y + h + b}, {x + a + r + 3, y + h}); break;
    case 4: drawArrowInLayer({x + (w - a) / 2, y + h}, {x + w / 2, y + h + b}, {x + (w + a) / 2, y + h}); break;
    case 5: drawArrowInLayer({x + w - a - (r + 3), y + h}, {x + w - a / 2 - (r + 3), y + h + b}, {x + w - (r + 3), y + h}); break;
    default: break;
    }
}

void RZPopMenu::drawArrowInLayer(kit::Point start, kit::Point peak, kit::Point terminus)
{
    // Deleting through a null QPointer does nothing, so the first show just builds the arrow and
    // later shows replace it.
    delete arrowView.data();
    arrowCorners = {start, peak, terminus};
    // The arrow takes listColor as it is at this show.
    arrowView = new ArrowView(arrowCorners, listColor);
    arrowView->View::setFrame(bounds());
    addSubview(arrowView);
}

void RZPopMenu::showMenu(bool animated)
{
    // Computed before the window check, so a show without a key window still replaces the arrow
    // but adds nothing.
    computeArrowPosition();
    kit::Window* window = kit::Application::shared().keyWindow();
    if (!window)
        return;
    window->addSubview(this);
    kit::TableView* table = menuView();
    if (animated) {
        table->setFrame(listFrame(kShowStartScale));
        QPointer<RZPopMenu> self(this);
        // shown stays false until the completion, so setBackgroundColor in the block is not
        // ignored, and isInsideInvok set just before it lets the backdrop colour through.
        kit::View::animate(kShowSeconds, [this, table] {
            table->setFrame(listFrame(1));
            table->View::setAlpha(1);
            isInsideInvok = true;
            setBackgroundColor(QColor(0, 0, 0, int(backdropAlpha * 255)));
        }, [self](bool) {
            if (!self)
                return;
            self->addTap();
            self->shown = true;
        });
    } else {
        // Unanimated, the list keeps the full frame from setUpMenuFrame and no backdrop tap is
        // installed.
        table->View::setAlpha(1);
        setBackgroundColor(QColor(0, 0, 0, int(backdropAlpha * 255)));
        shown = true;
    }
}

void RZPopMenu::closeMenu(bool animated)
{
    // Cleared first so the look setters, including setBackgroundColor in the animation block, take
    // effect again.
    shown = false;
    if (!animated) {
        removeFromSuperview();
        emit closed();
        return;
    }
    kit::TableView* table = menuView();
    // Held through a QPointer, so an arrow deleted before the block runs leaves a null pointer
    // that the block skips.
    QPointer<kit::View> arrow = arrowView;
    QPointer<RZPopMenu> self(this);
    kit::View::animate(kCloseSeconds, [this, table, arrow] {
        table->setFrame(listFrame(kCloseScale));
        table->View::setAlpha(0);
        if (arrow)
            arrow->View::setAlpha(0);
        isInsideInvok = true;
        setBackgroundColor(Qt::transparent);
    }, [self](bool) {
        if (!self)
            return;
        self->removeFromSuperview();
        // Back to full size, so the arrow of a later show is drawn from the real frame.
        self->setUpMenuFrame();
        emit self->closed();
    });
}

void RZPopMenu::addTap()
{
    if (tap)
        return;
    // Kept in tap; the early return keeps repeated shows from stacking recognizers.
    tap = new kit::TapGestureRecognizer([this](kit::GestureRecognizer*) { tapEvent(); });
    tap->setDelegate(this);
    addGestureRecognizer(tap);
}

void RZPopMenu::tapEvent()
{
    closeMenu(true);
    isShowwo = false;
}

bool RZPopMenu::shouldReceiveTouch(kit::GestureRecognizer*, const kit::Touch& touch)
{
    // Only the backdrop itself; touches on the list and its rows belong to the list.
    return touch.viewClassName() == QLatin1String(metaObject()->className());
}

void RZPopMenu::setArrowWidth(double width)
{
    if (shown)
        return;
    arrowW = width;
    // Each geometry setter repositions the list at once from the new values.
    setUpMenuFrame();
}

void RZPopMenu::setArrowHeight(double height)
{
    if (shown)
        return;
    arrowH = height;
    setUpMenuFrame();
}

void RZPopMenu::setMenuRadius(double value)
{
    if (shown)
        return;
    radius = value;
    menuView()->setCornerRadius(value);
    menuView()->setClipsToBounds(true);
    setUpMenuFrame();
}

void RZPopMenu::setMenuViewBgColor(const QColor& color)
{
    if (shown)
        return;
    listColor = color;
    menuView()->setBackgroundColor(color);
}

void RZPopMenu::setCellHeight(double height)
{
    if (shown)
        return;
    rowHeight = height;
    menuView()->setRowHeight(height);
}

void RZPopMenu::setFrame(const kit::Rect&)
{
    if (shown)
        return;
    const auto& screen = kit::ScreenProfile::current();
    // Always the current screen's full size at (0, 0).
    kit::View::setFrame({0, 0, screen.width, screen.height});
}

void RZPopMenu::setBackgroundColor(const QColor& color)
{
    if (shown)
        return;
    kit::View::setBackgroundColor(isInsideInvok ? color : QColor(0, 0, 0, 0));
    // The flag is cleared after every call, so one raise lets through exactly one colour.
    isInsideInvok = false;
}

void RZPopMenu::setAlpha(double alpha)
{
    if (shown)
        return;
    // Only records the value; showMenu turns it into the backdrop alpha, so 0.4 gives int(0.4 *
    // 255) = 102.
    backdropAlpha = alpha;
}

// Forwarded to the table, so the owner's rows fill the list.
void RZPopMenu::setDataSource(kit::TableViewDataSource* dataSource) { menuView()->setDataSource(dataSource); }

void RZPopMenu::setDelegate(kit::TableViewDelegate* delegate) { menuView()->setDelegate(delegate); }
