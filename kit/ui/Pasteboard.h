#pragma once
#include <QImage>
#include <QString>

namespace kit {

// The general pasteboard: the desktop clipboard.
class Pasteboard final {
public:
    [[nodiscard]] static Pasteboard& general();
    [[nodiscard]] QString string() const;
    void setString(const QString& text);
    // A text and a picture as one clipboard entry (either may be empty).
    void setContents(const QString& text, const QImage& image);
    [[nodiscard]] QImage image() const;
};

} // namespace kit
