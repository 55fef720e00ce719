#pragma once
#include "kit/core/Geometry.h"

#include <memory>

class QVChatModel;

// The geometry of one question or answer row as the chat-style screens draw it, computed once
// whenever its record is set: the bubble, the stopped notice inside it and the copy icon beside
// it. It touches no view, so stored rows are laid out on a worker thread. The row kinds differ
// only in the room an answer keeps under its bubble.
class QVBubbleFrameModel {
public:
    virtual ~QVBubbleFrameModel() = default;

    [[nodiscard]] kit::Rect avatarRect() const { return avatar; }
    [[nodiscard]] kit::Rect contentRect() const { return content; }
    [[nodiscard]] double cellRowHeight() const { return rowHeight; }
    [[nodiscard]] double avatarHW() const { return kAvatarHW; }
    [[nodiscard]] double spaceMargin() const { return kSpaceMargin; }
    [[nodiscard]] kit::Rect stopRect() const { return stop; }
    [[nodiscard]] kit::Point copyPoint() const { return copy; }

    [[nodiscard]] const std::shared_ptr<QVChatModel>& chatModel() const { return model; }
    // Lays the row out for the record as it is now; none leaves the geometry as it was.
    void setChatModel(std::shared_ptr<QVChatModel> record);

    static constexpr double kAvatarHW = 0;
    static constexpr double kSpaceMargin = 10;
    static constexpr double kTextSize = 14;
    // A longer text is drawn cut at this height (its last line ending in "…"); copy still takes
    // it whole. Qt gives no widget more than 16,777,215 pixels and its painter keeps positions
    // in 26.6 fixed point (about 33 million pixels, half that at a device pixel ratio of 2), so a
    // taller row blanks the table; and a repaint of a cut bubble lays out at most its ~60,000 lines.
    static constexpr double kMaxTextHeight = 1'000'000;

protected:
    // `answerFooter`: the room an answer row keeps under its bubble.
    explicit QVBubbleFrameModel(double answerFooter)
        : answerFooter(answerFooter)
    {
    }
    QVBubbleFrameModel(const QVBubbleFrameModel&) = default;
    QVBubbleFrameModel& operator=(const QVBubbleFrameModel&) = default;

private:
    void layoutFrames();

    double answerFooter;
    kit::Rect avatar;
    kit::Rect content;
    double rowHeight = 0;
    kit::Rect stop;
    kit::Point copy;
    std::shared_ptr<QVChatModel> model;
};
