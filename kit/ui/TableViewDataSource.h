#pragma once
#include "kit/core/IndexPath.h"

namespace kit {

class TableView;
class TableViewCell;

// What a table shows. The table asks for cells only for the rows in sight.
class TableViewDataSource {
public:
    virtual ~TableViewDataSource() = default;
    virtual int numberOfSectionsInTableView(TableView*) { return 1; }
    virtual int numberOfRowsInSection(TableView* table, int section) = 0;
    // A dequeued or new cell; the table takes it into its view tree. Null shows an empty row.
    virtual TableViewCell* cellForRowAtIndexPath(TableView* table, IndexPath indexPath) = 0;
};

} // namespace kit
