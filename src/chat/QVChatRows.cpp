/*
 * Builds the cells, row heights and section views of the conversation table from a list of frame
 * models, for the chat-style screens. frameAt accepts only section 0 paths that fall inside the
 * frames, so cell() gives a blank cell both for the trailing blank row of section 0 and for the
 * single row of section 1. rowHeightOf and scrollToEnd rely on the same two-section shape.
 */
#include "chat/QVChatRows.h"

#include "chat/QVChatFrameModel.h"
#include "chat/QVChatTableViewCell.h"
#include "chat/QVLoadingTableViewCell.h"
#include "model/QVChatModel.h"
#include "services/QVLayout.h"

#include "kit/ui/TableView.h"

namespace {
// Null for any path outside section 0 or past the last frame; with three frames, row 3 is the
// trailing blank row and gets null.
const QVChatFrameModel* frameAt(const QVChatRows::Frames& frames, kit::IndexPath path)
{
    if (path.section != 0 || path.row < 0 || path.row >= int(frames.size()))
        return nullptr;
    return frames[std::size_t(path.row)].get();
}
} // namespace

kit::TableViewCell* QVChatRows::cell(kit::TableView* table, const Frames& frames, kit::IndexPath path,
                                     const CopyBlock& copy, const std::function<void()>& tap)
{
    if (const QVChatFrameModel* frame = frameAt(frames, path); frame && frame->chatModel()) {
        if (frame->chatModel()->type == 2)
            return QVLoadingTableViewCell::cell(table);
        auto* cell = QVChatTableViewCell::cell(table);
        const auto& shared = frames[std::size_t(path.row)];
        cell->setChatFrameModel(shared);
        // Held weakly, so a kept or reused cell does not keep the record alive; once the record is
        // gone, the copy icon does nothing.
        std::weak_ptr<QVChatModel> record = shared->chatModel();
        cell->chatCopyBlock = [copy, record] {
            if (auto r = record.lock(); r && copy)
                copy(r);
        };
        cell->tapBlock = tap;
        return cell;
    }
    return blankCell();
}

kit::TableViewCell* QVChatRows::blankCell()
{
    auto* blank = new kit::TableViewCell;
    blank->setBackgroundColor(Qt::transparent);
    blank->contentView()->setBackgroundColor(Qt::transparent);
    blank->setSelectionStyle(kit::TableViewCell::SelectionStyle::None);
    return blank;
}

double QVChatRows::rowHeightOf(int section, const QVBubbleFrameModel* frame)
{
    if (section == 1)
        return 1;
    if (!frame || !frame->chatModel())
        return kBlankRowHeight;
    return frame->chatModel()->type == 2 ? kWaitingRowHeight : frame->cellRowHeight();
}

kit::View* QVChatRows::headerView(int section)
{
    return section == 0 ? new kit::View : new kit::View(kit::Rect{0, 0, kScreenWidth(), 1});
}

kit::View* QVChatRows::footerView() { return new kit::View; }

void QVChatRows::scrollToEnd(kit::TableView* table, bool animated)
{
    table->scrollToRowAtIndexPath(kit::IndexPath::forRow(0, 1), kit::TableView::ScrollPosition::Bottom, animated);
}
