#pragma once
#include "kit/ui/BarButtonItem.h"

#include <QObject>
#include <QString>

namespace kit {

// A screen's tab: title, picture and selected picture. Pictures are tinted (unselected or
// selected tint) unless they are drawn in their own colours.
class TabBarItem final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    [[nodiscard]] const QString& title() const { return text; }
    void setTitle(const QString& title);
    [[nodiscard]] const Image& image() const { return picture; }
    void setImage(const Image& image, ImageRenderingMode mode = ImageRenderingMode::Automatic);
    [[nodiscard]] const Image& selectedImage() const { return selectedPicture; }
    void setSelectedImage(const Image& image, ImageRenderingMode mode = ImageRenderingMode::Automatic);
    [[nodiscard]] ImageRenderingMode imageRenderingMode() const { return mode; }
    [[nodiscard]] ImageRenderingMode selectedImageRenderingMode() const { return selectedMode; }

signals:
    void changed();

private:
    QString text;
    Image picture;
    Image selectedPicture;
    ImageRenderingMode mode = ImageRenderingMode::Automatic;
    ImageRenderingMode selectedMode = ImageRenderingMode::Automatic;
};

} // namespace kit
