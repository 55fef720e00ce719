#pragma once
#include "kit/core/Geometry.h"

#include <memory>

class QVChatModel;

// The geometry of one translator row, computed once whenever its record is set: the bubble, the
// stopped notice inside it, the copy button beside it and, under an answer, the read-aloud
// button. It touches no view, so stored rows are laid out on a worker thread.
class QVLanguageFrameModel final {
public:
    QVLanguageFrameModel() = default;

    [[nodiscard]] kit::Rect avatarRect() const { return avatar; }
    [[nodiscard]] kit::Rect contentRect() const { return content; }
    [[nodiscard]] double cellRowHeight() const { return rowHeight; }
    [[nodiscard]] double avatarHW() const { return kAvatarHW; }
    [[nodiscard]] double spaceMargin() const { return kSpaceMargin; }
    [[nodiscard]] kit::Rect stopRect() const { return stop; }
    [[nodiscard]] kit::Point copyPoint() const { return copy; }
    [[nodiscard]] kit::Point voicePoint() const { return voice; }

    [[nodiscard]] const std::shared_ptr<QVChatModel>& chatModel() const { return model; }
    // Lays the row out for the record as it is now; none leaves the geometry as it was.
    void setChatModel(std::shared_ptr<QVChatModel> record);

    static constexpr double kAvatarHW = 0;
    static constexpr double kSpaceMargin = 10;
    static constexpr double kTextSize = 14;

private:
    void layoutFrames();

    kit::Rect avatar;
    kit::Rect content;
    double rowHeight = 0;
    kit::Rect stop;
    kit::Point copy;
    kit::Point voice;
    std::shared_ptr<QVChatModel> model;
};
