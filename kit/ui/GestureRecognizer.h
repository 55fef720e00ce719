#pragma once
#include "kit/core/Geometry.h"

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <vector>

class QTimer;

namespace kit {

class GestureRecognizer;
class View;

// Qt delivers the second click within the double-click time as a double-click event, which takes
// the place of that click's press; a touch screen counts every tap, so kit's touch handling takes
// it as a press. The widgets' own handlers already do (QWidget hands a double-click to
// mousePressEvent); this is for those that look at the events of the whole application.
[[nodiscard]] constexpr QEvent::Type doubleClickAsPress(QEvent::Type type)
{
    return type == QEvent::MouseButtonDblClick ? QEvent::MouseButtonPress : type;
}

// One finger on the screen as a recogniser sees it.
struct Touch final {
    View* view = nullptr;  // the view the touch landed on (hit testing obeys user interaction)
    Point windowLocation;  // in global (screen) coordinates
    // The touched view's class, e.g. "kit::TableViewCellContentView", for should-receive rules.
    [[nodiscard]] QString viewClassName() const;
    [[nodiscard]] int viewTag() const;
};

class GestureRecognizerDelegate {
public:
    virtual ~GestureRecognizerDelegate() = default;
    virtual bool shouldReceiveTouch(GestureRecognizer* recognizer, const Touch& touch);
    virtual bool shouldBegin(GestureRecognizer* recognizer);
};

// Watches the touches that land on its view or anything inside it, beside the views' own
// handling. view->addGestureRecognizer(new TapGestureRecognizer([this](auto*) { ... })).
// Actions run for Began, Changed, Ended (a tap's recognition) and Cancelled, not for Failed.
// As on the platform, a tap on a button or an editable text input inside the view is that
// control's, not the recogniser's (a tap into a field keeps the focus it gave);
// a long press that begins cancels the touch of a button under it (TouchCancel).
class GestureRecognizer : public QObject {
    Q_OBJECT
public:
    enum class State { Possible, Began, Changed, Ended, Cancelled, Failed };
    using Action = std::function<void(GestureRecognizer* recognizer)>;

    explicit GestureRecognizer(Action action = {});
    ~GestureRecognizer() override;

    void addTarget(QObject* target, Action action);
    [[nodiscard]] State state() const { return current; }
    [[nodiscard]] View* view() const { return attached; }
    void setDelegate(GestureRecognizerDelegate* delegate) { recognizerDelegate = delegate; }
    [[nodiscard]] GestureRecognizerDelegate* delegate() const { return recognizerDelegate; }
    void setEnabled(bool enabled);
    [[nodiscard]] bool isEnabled() const { return enabled; }
    [[nodiscard]] Point locationInView(const View* view) const;
    // Ends a gesture under way with Cancelled.
    void cancel();

protected:
    virtual void touchBegan(const Touch& touch) = 0;
    virtual void touchMoved(Point windowLocation) = 0;
    virtual void touchEnded(Point windowLocation) = 0;
    // Moves to `state`, running the actions where the platform would.
    void setState(State state);
    [[nodiscard]] bool askShouldBegin();
    [[nodiscard]] Point startLocation() const { return start; }
    [[nodiscard]] View* touchedView() const { return touched; }

private:
    friend class GestureTracker;
    friend class View;
    void attachTo(View* view);
    void reset();

    struct Target {
        QPointer<QObject> target;
        bool targeted;
        Action action;
    };
    std::vector<Target> targets;
    GestureRecognizerDelegate* recognizerDelegate = nullptr;
    QPointer<View> attached;
    QPointer<View> touched;
    Point start;
    Point last;
    State current = State::Possible;
    bool enabled = true;
};

class TapGestureRecognizer final : public GestureRecognizer {
    Q_OBJECT
public:
    using GestureRecognizer::GestureRecognizer;

protected:
    void touchBegan(const Touch& touch) override;
    void touchMoved(Point windowLocation) override;
    void touchEnded(Point windowLocation) override;
};

class LongPressGestureRecognizer final : public GestureRecognizer {
    Q_OBJECT
public:
    explicit LongPressGestureRecognizer(Action action = {});
    void setMinimumPressDuration(double seconds) { minimumSeconds = seconds; }
    [[nodiscard]] double minimumPressDuration() const { return minimumSeconds; }
    void setAllowableMovement(double points) { allowance = points; }

protected:
    void touchBegan(const Touch& touch) override;
    void touchMoved(Point windowLocation) override;
    void touchEnded(Point windowLocation) override;

private:
    QTimer* timer = nullptr;
    double minimumSeconds = 0.5;
    double allowance = 10;
};

} // namespace kit
