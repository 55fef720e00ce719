#pragma once
#include "kit/ui/CollectionViewCell.h"

#include <QPointer>
#include <QVariantMap>
#include <optional>

namespace kit {
class Button;
class ImageView;
class Label;
} // namespace kit

// A tile of the writing-tool catalog: a framed card with the tool's picture, its name and a
// start button. The button takes no touches; the whole tile opens the tool.
class QVCategoryCollectionViewCell : public kit::CollectionViewCell {
    Q_OBJECT
public:
    static inline const QString kReuseIdentifier = QStringLiteral("QVCategoryCollectionViewCell");

    explicit QVCategoryCollectionViewCell(const QString& identifier = kReuseIdentifier, kit::View* parent = nullptr);

    QPointer<kit::ImageView> imgV;
    QPointer<kit::Label> categoryL;
    QPointer<kit::ImageView> typeImgV;
    QPointer<kit::Button> startBtn;

    [[nodiscard]] const std::optional<QVariantMap>& dict() const { return item; }
    // One tool item {"image", "img", "des"}: shows its picture ("category2-1-1" without one) and
    // its name (nothing without one).
    void setDict(const std::optional<QVariantMap>& dict);

protected:
    void layoutSubviews() override;

private:
    std::optional<QVariantMap> item;
};
