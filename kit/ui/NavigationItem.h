#pragma once
#include "kit/ui/BarButtonItem.h"

#include <QObject>
#include <QString>
#include <memory>

namespace kit {

// What a screen shows in the navigation bar while it is on top: a title and bar buttons. A
// left item replaces the back button.
class NavigationItem final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    [[nodiscard]] const QString& title() const { return text; }
    void setTitle(const QString& title);
    [[nodiscard]] std::shared_ptr<BarButtonItem> leftBarButtonItem() const { return left; }
    void setLeftBarButtonItem(std::shared_ptr<BarButtonItem> item);
    [[nodiscard]] std::shared_ptr<BarButtonItem> rightBarButtonItem() const { return right; }
    void setRightBarButtonItem(std::shared_ptr<BarButtonItem> item);
    [[nodiscard]] bool hidesBackButton() const { return hideBack; }
    void setHidesBackButton(bool hides);

signals:
    void changed();

private:
    QString text;
    std::shared_ptr<BarButtonItem> left;
    std::shared_ptr<BarButtonItem> right;
    bool hideBack = false;
};

} // namespace kit
