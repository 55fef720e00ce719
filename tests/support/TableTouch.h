#pragma once

namespace kit {
class TableView;
} // namespace kit

// A finger on a table row: scrolls the row into sight, then taps its middle through the window.
void tapTableRow(kit::TableView* table, int row, int section = 0);
