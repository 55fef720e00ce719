#pragma once
#include "kit/ui/View.h"

#include <functional>

class QTimer;
class QVariantAnimation;

namespace kit {

class Label;

// A progress overlay over a whole view (usually the key window): a dark rounded box in the
// middle with a spinning indicator and/or a label. While shown it takes every touch, so the
// views under it receive none.
//   auto* hud = new ProgressOverlay(window); hud->setMode(ProgressOverlay::Mode::Text);
//   hud->label()->setText(text); hud->showAnimated(true); hud->hideAnimated(true, 1.0);
// With removeFromSuperViewOnHide it leaves its superview and deletes itself once hidden.
// The box zooms and fades as one picture at its laid-out size, so its text is never cut; a change
// of mode, or of text while it zooms, lays it out again.
class ProgressOverlay : public View {
    Q_OBJECT
public:
    enum class Mode { Indeterminate, Text };
    enum class Animation { Fade, Zoom, ZoomOut, ZoomIn };
    static constexpr double kAnimationSeconds = 0.3;

    explicit ProgressOverlay(View* view);
    [[nodiscard]] static ProgressOverlay* showAddedTo(View* view, bool animated);

    void setMode(Mode mode);
    [[nodiscard]] Mode mode() const { return overlayMode; }
    [[nodiscard]] Label* label() const { return textLabel; }
    void setAnimationType(Animation type) { animation = type; }
    void setRemoveFromSuperViewOnHide(bool remove) { removeOnHide = remove; }
    void setCompletion(std::function<void()> completion) { onHidden = std::move(completion); }

    void showAnimated(bool animated);
    void hideAnimated(bool animated);
    void hideAnimated(bool animated, double afterDelay);
    [[nodiscard]] bool isShowing() const { return showing; }

protected:
    void layoutSubviews() override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void finishHiding();
    [[nodiscard]] double hiddenScale(bool showing) const;
    // Runs the box from its present zoom and opacity to the given ones; `done` runs at the end.
    void zoomBox(double toScale, double toOpacity, std::function<void()> done);
    void stopZoom();
    void setZoom(double scale, double opacity);
    void layoutIfContentChanged();

    View* box = nullptr;
    View* spinner = nullptr;
    Label* textLabel = nullptr;
    QTimer* spinTimer = nullptr;
    QTimer* hideTimer = nullptr;
    QPointer<QVariantAnimation> zoomAnimation;
    double zoomScale = 1;
    double zoomOpacity = 1;
    QString laidOutText; // what the last layout measured
    std::function<void()> onHidden;
    Mode overlayMode = Mode::Indeterminate;
    Animation animation = Animation::Fade;
    bool removeOnHide = false;
    bool showing = false;
};

} // namespace kit
