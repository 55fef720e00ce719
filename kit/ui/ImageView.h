#pragma once
#include "kit/ui/Image.h"
#include "kit/ui/View.h"

#include <QPointer>
#include <vector>

class QMovie;
class QTimer;

namespace kit {

// Shows a picture: setImage(Image::named("jiqir")) with a content mode (scale to fill by default,
// aspect fit, aspect fill, centre); scale to fill draws a picture with cap insets in slices. Frame-sequence animation: setAnimationImages, then
// setAnimationDuration (seconds for one cycle; 1/30 s a frame when 0) and startAnimating.
// An animated GIF plays through QMovie: setAnimatedImageNamed("loadinganswer.gif").
// sizeThatFits is the picture's size. Like the platform it takes no touches by default.
class ImageView : public View {
    Q_OBJECT
public:
    enum class ContentMode { ScaleToFill, ScaleAspectFit, ScaleAspectFill, Center };

    explicit ImageView(View* parent = nullptr);
    explicit ImageView(const Rect& frame, View* parent = nullptr);
    ~ImageView() override;

    [[nodiscard]] Image image() const { return picture; }
    void setImage(const Image& image);
    [[nodiscard]] ContentMode contentMode() const { return mode; }
    void setContentMode(ContentMode mode);

    void setAnimationImages(const std::vector<Image>& images);
    [[nodiscard]] const std::vector<Image>& animationImages() const { return frames; }
    void setAnimationDuration(double seconds) { cycleSeconds = seconds; }
    // 0 repeats for ever.
    void setAnimationRepeatCount(int count) { repeats = count; }
    void startAnimating();
    void stopAnimating();
    [[nodiscard]] bool isAnimating() const;

    // Plays a GIF from the bundle (a name with or without ".gif"); false when it is missing or
    // not an animation, in which case the view shows nothing new.
    bool setAnimatedImageNamed(const QString& name);
    bool setAnimatedImageFile(const QString& path);
    // Index of the picture shown now: the frame of a sequence or the GIF's current frame.
    [[nodiscard]] int currentFrameIndex() const;

    [[nodiscard]] Size sizeThatFits(Size size) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void showFrame(int index);
    [[nodiscard]] Image shownImage() const;

    Image picture;
    ContentMode mode = ContentMode::ScaleToFill;
    std::vector<Image> frames;
    double cycleSeconds = 0;
    int repeats = 0;
    int frameIndex = -1;
    int cyclesDone = 0;
    QTimer* frameTimer = nullptr;
    QMovie* movie = nullptr;
};

} // namespace kit
