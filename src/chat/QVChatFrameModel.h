#pragma once
#include "kit/core/Geometry.h"

#include <memory>

class QVChatModel;

// The geometry of one chat row, computed once whenever its record is set. It touches no view, so
// stored rows are laid out on a worker thread.
class QVChatFrameModel final {
public:
    QVChatFrameModel() = default;

    [[nodiscard]] kit::Rect avatarRect() const { return avatar; }
    [[nodiscard]] kit::Rect contentRect() const { return content; }
    [[nodiscard]] double cellRowHeight() const { return rowHeight; }
    [[nodiscard]] double avatarHW() const { return kAvatarHW; }
    [[nodiscard]] double spaceMargin() const { return kSpaceMargin; }
    [[nodiscard]] kit::Rect stopRect() const { return stop; }
    [[nodiscard]] kit::Point copyPoint() const { return copy; }

    [[nodiscard]] const std::shared_ptr<QVChatModel>& chatModel() const { return model; }
    // Lays the row out for the record as it is now.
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
    std::shared_ptr<QVChatModel> model;
};
