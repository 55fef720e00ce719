#pragma once
#include "kit/ui/CollectionViewCell.h"

#include <QPointer>

#include <functional>
#include <memory>

namespace kit {
class Button;
class ImageView;
} // namespace kit
class QVPicModel;

// A tile of the feedback picture grid: the picture with rounded corners and, for a picked
// picture, a delete button at its top right corner.
class QVPicCollectionViewCell final : public kit::CollectionViewCell {
    Q_OBJECT
public:
    explicit QVPicCollectionViewCell(const QString& reuseIdentifier);

    QPointer<kit::Button> deleteBtn;
    QPointer<kit::ImageView> imgV;
    std::function<void()> picDeleteBlock;
    [[nodiscard]] const std::shared_ptr<QVPicModel>& imgModel() const { return model; }
    void setImgModel(std::shared_ptr<QVPicModel> imgModel);

    void deleteClick();

protected:
    void layoutSubviews() override;

private:
    void awakeFromNib();

    std::shared_ptr<QVPicModel> model;
};
