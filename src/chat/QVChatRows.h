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

class QVBubbleFrameModel;
class QVChatFrameModel;
class QVChatModel;

// The conversation table as the chat-style screens (the two chats, the translator) show it: section 0 holds one row per frame model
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
    // Section 0: the `count` rows of the conversation and a blank row.
    [[nodiscard]] static int numberOfRows(int count, int section) { return section == 0 ? count + 1 : 1; }
    // The waiting cell for a waiting record, a chat cell for a question or an answer (its copy
    // icon runs `copy` with the row's record, a tap on its bubble runs `tap`), a blank cell else.
    [[nodiscard]] static kit::TableViewCell* cell(kit::TableView* table, const Frames& frames, kit::IndexPath path,
                                                  const CopyBlock& copy, const std::function<void()>& tap);
    // The row of `section` showing `frame` (none: a blank row).
    [[nodiscard]] static double rowHeightOf(int section, const QVBubbleFrameModel* frame);
    // The blank rows: the one after the last record and the one of section 1.
    [[nodiscard]] static kit::TableViewCell* blankCell();
    [[nodiscard]] static double headerHeight(int section) { return section == 0 ? 0 : 1; }
    [[nodiscard]] static kit::View* headerView(int section);
    [[nodiscard]] static double footerHeight() { return 0.001; }
    [[nodiscard]] static kit::View* footerView();

    // Row 0 of section 1 at the bottom: the end of the conversation.
    static void scrollToEnd(kit::TableView* table, bool animated);
};
