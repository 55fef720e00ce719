#pragma once
#include <QString>

namespace kit {

// The general pasteboard: the desktop clipboard.
class Pasteboard final {
public:
    [[nodiscard]] static Pasteboard& general();
    [[nodiscard]] QString string() const;
    void setString(const QString& text);
};

} // namespace kit
