#pragma once
#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/TableView.h"
#include "kit/ui/View.h"

#include <QColor>
#include <QPointer>

// A pop-up list with an arrow, shown over the whole key window: a rounded table (menuView)
// hangs from arrowPoint, a triangle of the list's colour points at it, and a tap on the backdrop
// closes it. The owner supplies the rows as data source and delegate, then calls showMenu.
// While shown, the look setters below ignore their calls.
class RZPopMenu : public kit::View, private kit::GestureRecognizerDelegate {
    Q_OBJECT
public:
    // Arrow on the top edge near the left end, centred, near the right end (0, 1, 2), or on
    // the bottom edge likewise (3, 4, 5); any other value draws no arrow.
    RZPopMenu(kit::Point arrowPoint, kit::Size menuSize, int arrowStyle);
    ~RZPopMenu() override;

    [[nodiscard]] kit::TableView* menuView();
    [[nodiscard]] int arrowPosition() const { return position; }
    void setArrowPosition(int arrowPosition);
    [[nodiscard]] kit::Point arrowPoint() const { return point; }
    [[nodiscard]] kit::Size menuSize() const { return size; }
    [[nodiscard]] kit::Point origin() const { return originPoint; }
    // The corner or edge of the list its show and close animations scale towards.
    [[nodiscard]] kit::Point anchorPoint() const { return anchor; }
    // The arrow drawn at the last show; null before the first show or without an arrow.
    [[nodiscard]] kit::View* shLayer() const { return arrowView; }
    // Start, tip and end of the arrow of the last show.
    [[nodiscard]] std::vector<kit::Point> arrowPoints() const { return arrowCorners; }
    [[nodiscard]] bool isShow() const { return shown; }
    [[nodiscard]] double bgAlpha() const { return backdropAlpha; }
    [[nodiscard]] QColor menuViewBgColor() const { return listColor; }
    void setMenuViewBgColor(const QColor& color);
    [[nodiscard]] double menuRadius() const { return radius; }
    void setMenuRadius(double radius);
    [[nodiscard]] double arrowWidth() const { return arrowW; }
    void setArrowWidth(double width);
    [[nodiscard]] double arrowHeight() const { return arrowH; }
    void setArrowHeight(double height);
    [[nodiscard]] double cellHeight() const { return rowHeight; }
    void setCellHeight(double height);
    // The frame given is ignored: the menu always covers the main screen.
    void setFrame(const kit::Rect& frame) override;
    // Only an animation of the menu itself colours the backdrop; any other colour becomes clear.
    void setBackgroundColor(const QColor& color);
    // Stores the backdrop's opacity while shown; the menu's own opacity never changes.
    void setAlpha(double alpha);

    void setDataSource(kit::TableViewDataSource* dataSource);
    void setDelegate(kit::TableViewDelegate* delegate);

    // A flag kept for the owner: set when it shows the menu, cleared by a tap on the backdrop.
    bool isShowwo = false;

    void showMenu(bool animated);
    void closeMenu(bool animated);

signals:
    // The menu has left the window (at the end of the close animation when animated).
    void closed();

private:
    void setUpInit();
    void setUpMenuFrame();
    void computeArrowPosition();
    void drawArrowInLayer(kit::Point start, kit::Point peak, kit::Point terminus);
    void addTap();
    void tapEvent();
    [[nodiscard]] kit::Rect listFrame(double scale) const;
    bool shouldReceiveTouch(kit::GestureRecognizer* recognizer, const kit::Touch& touch) override;

    kit::TableView* list = nullptr;
    int position = 0;
    kit::Point point;
    kit::Size size;
    kit::Point originPoint;
    kit::Point anchor{1, 0};
    QPointer<kit::View> arrowView;
    std::vector<kit::Point> arrowCorners;
    bool isInsideInvok = false;
    bool shown = false;
    double backdropAlpha = 0;
    QColor listColor = Qt::white;
    double radius = 5;
    double arrowW = 15;
    double arrowH = 10;
    double rowHeight = 40;
    QPointer<kit::TapGestureRecognizer> tap;
};
