#pragma once
#include "kit/core/IndexPath.h"
#include "kit/ui/ScrollView.h"

#include <optional>

namespace kit {

class TableView;
class View;

// Heights, section views and selection of a table; every callback is optional. A height left
// empty falls back to the table's own value (rowHeight, sectionHeaderHeight...); a row height of
// TableView::automaticDimension measures the cell.
class TableViewDelegate : public ScrollViewDelegate {
public:
    virtual std::optional<double> heightForRowAtIndexPath(TableView*, IndexPath) { return std::nullopt; }
    virtual std::optional<double> heightForHeaderInSection(TableView*, int) { return std::nullopt; }
    virtual std::optional<double> heightForFooterInSection(TableView*, int) { return std::nullopt; }
    // A new view each time; the table owns it and lets it go at the next reload.
    virtual View* viewForHeaderInSection(TableView*, int) { return nullptr; }
    virtual View* viewForFooterInSection(TableView*, int) { return nullptr; }
    virtual void didSelectRowAtIndexPath(TableView*, IndexPath) {}
    virtual void didDeselectRowAtIndexPath(TableView*, IndexPath) {}
};

} // namespace kit
