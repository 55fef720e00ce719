#pragma once
#include "kit/ui/CollectionView.h"
#include "kit/ui/TableView.h"

#include <QPointer>
#include <vector>

// A screen makes some of its views with itself, before its view exists. Going away, it unhooks
// the tables and grids that point back at it; the views that never joined the view tree are
// still its own and are deleted, the others went (or go) with the view.
inline void releaseOwnedViews(const std::vector<QPointer<kit::View>>& views)
{
    for (const auto& field : views) {
        if (auto* table = qobject_cast<kit::TableView*>(field.data())) {
            table->setDataSource(nullptr);
            table->setDelegate(nullptr);
        } else if (auto* grid = qobject_cast<kit::CollectionView*>(field.data())) {
            grid->setDataSource(nullptr);
            grid->setDelegate(nullptr);
        }
        if (field && !field->parentWidget())
            delete field.data();
    }
}
