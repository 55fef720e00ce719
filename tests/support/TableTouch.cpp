/*
 * Taps a row's middle: the row is scrolled in, its rect read in content space, and the content
 * offset subtracted to get the view point touch::tap receives.
 */
#include "TableTouch.h"

#include "Touch.h"

#include "kit/ui/TableView.h"

void tapTableRow(kit::TableView* table, int row, int section)
{
    table->scrollToRowAtIndexPath({section, row}, kit::TableView::ScrollPosition::None, false);
    const kit::Rect rect = table->rectForRowAtIndexPath({section, row});
    const kit::Point offset = table->contentOffset();
    touch::tap(table, QPoint(int(rect.midX() - offset.x), int(rect.midY() - offset.y)));
}
