#pragma once
#include "kit/ui/View.h"

namespace kit {

// A table row. Content goes into contentView(); the table places the cell, draws its separator
// and its selection. A cell that has a reuse identifier goes back to the table's pool when it
// scrolls out of sight and is handed out again by dequeueReusableCell.
class TableViewCell : public View {
    Q_OBJECT
public:
    enum class SelectionStyle { None, Default };

    explicit TableViewCell(const QString& reuseIdentifier = {}, View* parent = nullptr);
    ~TableViewCell() override;

    [[nodiscard]] const QString& reuseIdentifier() const { return identifier; }
    [[nodiscard]] View* contentView() const { return content; }
    // True for the content view of any cell (a TableViewCellContentView).
    [[nodiscard]] static bool isContentView(const View* view);

    [[nodiscard]] SelectionStyle selectionStyle() const { return style; }
    void setSelectionStyle(SelectionStyle selectionStyle);
    [[nodiscard]] bool isSelected() const { return selected; }
    virtual void setSelected(bool selected, bool animated = false);
    [[nodiscard]] bool isHighlighted() const { return highlighted; }
    virtual void setHighlighted(bool highlighted, bool animated = false);

    // Runs before the table hands the cell out again: clears selection, highlight and alpha.
    // Subclasses reset their content here and call the base.
    virtual void prepareForReuse();

    // The fitting height at a width, for automatic row heights: by default the bottom of the
    // lowest view in the content view.
    [[nodiscard]] Size sizeThatFits(Size size) const override;
    // The content view follows the cell's size at once, so a cell measured right after sizing
    // sees its width.
    void setFrame(const Rect& frame) override;

    // A row reads as the texts shown in it.
    [[nodiscard]] AccessibilityRole accessibilityRole() const override { return AccessibilityRole::ListItem; }
    [[nodiscard]] QString accessibilityLabel() const override;

protected:
    void layoutSubviews() override;

private:
    friend class TableView;
    void setSeparator(bool shown, const QColor& color);
    void updateSelectionBackground();

    QString identifier;
    View* selectionBackground = nullptr;
    View* content = nullptr;
    View* separator = nullptr;
    SelectionStyle style = SelectionStyle::Default;
    bool selected = false;
    bool highlighted = false;
};

} // namespace kit
