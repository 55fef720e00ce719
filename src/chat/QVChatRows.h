#pragma once
#include "kit/core/IndexPath.h"

#include <functional>
#include <memory>
#include <vector>

namespace kit {
class TableView;
class TableViewCell;
class View;
} // namespace kit

class QVChatFrameModel;
class QVChatModel;

// The conversation table as both chat screens show it: section 0 holds one row per frame model
// and a 64-point blank row, section 1 one 1-point blank row, so scrolling row 0 of section 1 to
// the bottom shows the latest rows just above the input bar.
class QVChatRows final {
public:
    QVChatRows() = delete;
    using Frames = std::vector<std::shared_ptr<QVChatFrameModel>>;
    using CopyBlock = std::function<void(const std::shared_ptr<QVChatModel>& record)>;

    static constexpr double kWaitingRowHeight = 66;
    static constexpr double kBlankRowHeight = 64;

    [[nodiscard]] static int numberOfSections() { return 2; }
    [[nodiscard]] static int numberOfRows(const Frames& frames, int section);
    // The waiting cell for a waiting record, a chat cell for a question or an answer (its copy
    // icon runs `copy` with the row's record, a tap on its bubble runs `tap`), a blank cell else.
    [[nodiscard]] static kit::TableViewCell* cell(kit::TableView* table, const Frames& frames, kit::IndexPath path,
                                                  const CopyBlock& copy, const std::function<void()>& tap);
    [[nodiscard]] static double rowHeight(const Frames& frames, kit::IndexPath path);
    [[nodiscard]] static double headerHeight(int section) { return section == 0 ? 0 : 1; }
    [[nodiscard]] static kit::View* headerView(int section);
    [[nodiscard]] static double footerHeight() { return 0.001; }
    [[nodiscard]] static kit::View* footerView();

    // Row 0 of section 1 at the bottom: the end of the conversation.
    static void scrollToEnd(kit::TableView* table, bool animated);
};
