/*
 * Shows one of three sources, picked in this order by shownImage: a GIF's QMovie, then the current
 * frame of a timed sequence when frameIndex is in range, then the still picture. Timer ticks and
 * movie frame changes only schedule a repaint, and paintEvent places whatever is shown according
 * to the content mode.
 */
#include "kit/ui/ImageView.h"

#include "kit/core/Bundle.h"
#include "kit/core/Log.h"

#include <QMovie>
#include <QPainter>
#include <QTimer>

namespace kit {

ImageView::ImageView(View* parent)
    : View(parent)
{
    setUserInteractionEnabled(false);
}

ImageView::ImageView(const Rect& frame, View* parent)
    : ImageView(parent)
{
    setFrame(frame);
}

ImageView::~ImageView() = default;

void ImageView::setImage(const Image& image)
{
    // The old movie is deleted here, which is why setAnimatedImageFile calls setImage before it
    // stores its new player.
    if (movie) {
        movie->stop();
        delete movie;
        movie = nullptr;
    }
    picture = image;
    update();
}

void ImageView::setContentMode(ContentMode contentMode)
{
    mode = contentMode;
    update();
}

void ImageView::setAnimationImages(const std::vector<Image>& images)
{
    stopAnimating();
    frames = images;
}

void ImageView::startAnimating()
{
    if (movie) {
        movie->start();
        return;
    }
    if (frames.empty())
        return;
    // The timer is made once, owned by the view, and reused by later starts.
    if (!frameTimer) {
        frameTimer = new QTimer(this);
        connect(frameTimer, &QTimer::timeout, this, [this] {
            int next = frameIndex + 1;
            // Past the last frame a cycle is counted. With 3 frames and a repeat count of 2, the
            // timer stops when the second cycle ends, and frameIndex becomes -1, so the still
            // picture shows again.
            if (next >= int(frames.size())) {
                ++cyclesDone;
                if (repeats > 0 && cyclesDone >= repeats) {
                    stopAnimating();
                    return;
                }
                next = 0;
            }
            showFrame(next);
        });
    }
    // For example, 1.2 seconds over 4 frames gives 300 ms a frame, and a duration of 0 gives 33
    // ms; the interval is never below 1 ms.
    const double perFrame = cycleSeconds > 0 ? cycleSeconds / double(frames.size()) : 1.0 / 30;
    frameTimer->setInterval(std::max(1, int(perFrame * 1000)));
    cyclesDone = 0;
    showFrame(0);
    frameTimer->start();
}

void ImageView::stopAnimating()
{
    // The movie is paused rather than dropped, so startAnimating resumes it.
    if (movie)
        movie->setPaused(true);
    if (frameTimer)
        frameTimer->stop();
    // -1 is out of range, so shownImage falls back to the still picture.
    frameIndex = -1;
    update();
}

bool ImageView::isAnimating() const
{
    if (movie)
        return movie->state() == QMovie::Running;
    return frameTimer && frameTimer->isActive();
}

bool ImageView::setAnimatedImageNamed(const QString& name)
{
    QString path = Bundle::mainBundle().imagePath(name);
    // The name is tried as given first, then with ".gif" added.
    if (path.isEmpty() && !name.endsWith(QLatin1String(".gif")))
        path = Bundle::mainBundle().imagePath(name + QLatin1String(".gif"));
    if (path.isEmpty()) {
        qCDebug(lcKit) << "no animated picture named" << name;
        return false;
    }
    return setAnimatedImageFile(path);
}

bool ImageView::setAnimatedImageFile(const QString& path)
{
    auto* player = new QMovie(path, QByteArray(), this);
    // Returning before setImage leaves the view's current picture and movie untouched.
    if (!player->isValid()) {
        delete player;
        return false;
    }
    setImage(Image::fromFile(path));
    movie = player;
    connect(movie, &QMovie::frameChanged, this, [this] { update(); });
    movie->start();
    return true;
}

int ImageView::currentFrameIndex() const
{
    if (movie)
        return movie->currentFrameNumber();
    return frameIndex;
}

void ImageView::showFrame(int index)
{
    frameIndex = index;
    update();
}

Image ImageView::shownImage() const
{
    if (movie)
        return Image::fromQImage(movie->currentImage());
    if (frameIndex >= 0 && frameIndex < int(frames.size()))
        return frames[size_t(frameIndex)];
    return picture;
}

Size ImageView::sizeThatFits(Size) const
{
    // A sequence with no still picture takes the size of its first frame.
    if (!frames.empty() && picture.isNull())
        return frames.front().size();
    return picture.size();
}

void ImageView::paintEvent(QPaintEvent* event)
{
    View::paintEvent(event);
    const Image shown = shownImage();
    if (shown.isNull() || width() <= 0 || height() <= 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    applyTransform(painter);
    const QRectF box = rect();
    const QSizeF natural(shown.size().width, shown.size().height);
    QRectF target = box;
    switch (mode) {
    case ContentMode::ScaleToFill: break;
    case ContentMode::ScaleAspectFit:
    // For example, a 100×50 picture in an 80×80 box: fit draws 80×40 and fill draws 160×80, both
    // centred.
    case ContentMode::ScaleAspectFill: {
        const QSizeF scaled = natural.scaled(box.size(), mode == ContentMode::ScaleAspectFit
                                                               ? Qt::KeepAspectRatio
                                                               : Qt::KeepAspectRatioByExpanding);
        target = QRectF(QPointF(), scaled);
        target.moveCenter(box.center());
        break;
    }
    case ContentMode::Center:
        target = QRectF(QPointF(), natural);
        target.moveCenter(box.center());
        break;
    }
    // Aspect fill can spill past the box, so it is always clipped.
    if (clipsToBounds() || mode == ContentMode::ScaleAspectFill)
        painter.setClipRect(box);
    if (mode == ContentMode::ScaleToFill)
        shown.drawInRect(painter, target); // in slices when the picture has cap insets
    else
        shown.draw(painter, target);
}

} // namespace kit
