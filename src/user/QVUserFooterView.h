#pragma once
#include "kit/ui/View.h"

#include <QPointer>

namespace kit {
class Button;
}

// Hears the footer's button taps; tells the buttons apart by the one it receives.
class QVUserFooterViewDelegate {
public:
    virtual ~QVUserFooterViewDelegate() = default;
    virtual void footerButtonClick(kit::Button* button) = 0;
};

// A panel of four picture buttons (comment, share, suggestion, about) that reports each tap to
// its delegate. The pictures are named by the string table of the interface language.
class QVUserFooterView final : public kit::View {
    Q_OBJECT
public:
    explicit QVUserFooterView(const kit::Rect& frame = {});

    QPointer<kit::Button> commentBtn;
    QPointer<kit::Button> shareBtn;
    QPointer<kit::Button> suggestBtn;
    QPointer<kit::Button> aboutBtn;

    // Held weakly: the delegate is a QObject, and a gone delegate hears nothing.
    void setFooterDelegate(QObject* delegate);
    [[nodiscard]] QVUserFooterViewDelegate* footerDelegate() const;

    void commentClick(kit::Button* sender);
    void shareClick(kit::Button* sender);
    void suggestClick(kit::Button* sender);
    void aboutClick(kit::Button* sender);

protected:
    void layoutSubviews() override;

private:
    void awakeFromNib();
    void report(kit::Button* sender);

    QPointer<QObject> delegateObject;
};
