#pragma once
#include "kit/ui/CollectionReusableView.h"

namespace kit {

// An item of a collection; content goes into contentView(), which follows the cell's size.
class CollectionViewCell : public CollectionReusableView {
    Q_OBJECT
public:
    explicit CollectionViewCell(const QString& reuseIdentifier = {}, View* parent = nullptr);

    [[nodiscard]] View* contentView() const { return content; }
    [[nodiscard]] bool isSelected() const { return selected; }
    virtual void setSelected(bool value) { selected = value; }
    void prepareForReuse() override;
    void setFrame(const Rect& frame) override;

    // An item reads as the texts shown in it.
    [[nodiscard]] AccessibilityRole accessibilityRole() const override { return AccessibilityRole::ListItem; }
    [[nodiscard]] QString accessibilityLabel() const override;

private:
    View* content = nullptr;
    bool selected = false;
};

} // namespace kit
