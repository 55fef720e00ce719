#pragma once
#include "kit/core/Geometry.h"
#include "kit/text/Font.h"

#include <QString>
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
    // The text the bubble was measured for, and so the one it draws: a record that has grown
    // since shows its new text only once it is measured again.
    [[nodiscard]] const QString& text() const { return measuredText; }
    // Lays the row out for the record as it is now; none leaves the geometry as it was.
    void setChatModel(std::shared_ptr<QVChatModel> record);
    // The same, drawing only `shown`, the beginning of the record's text (what has been broken
    // into lines so far).
    void setChatModel(std::shared_ptr<QVChatModel> record, const QString& shown);
    // Breaks `content` into a bubble's lines on this thread (a worker's), for the main thread's
    // next layout of it, or of a longer text it begins, to take.
    static void breakAhead(const QString& content);

    static constexpr double kAvatarHW = 0;
    static constexpr double kSpaceMargin = 10;
    static constexpr double kTextSize = 14;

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
    QString measuredText;
    // The bubble's lines, kept while the row lives: measured on a worker, they are the ones the
    // window draws, however many other texts it draws meanwhile.
    kit::Font::KeptLines textLines;
};
