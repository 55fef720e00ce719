#pragma once
#include "kit/ui/TableViewDataSource.h"
#include "kit/ui/TableViewDelegate.h"
#include "kit/ui/View.h"

#include <QStringList>
#include <functional>
#include <optional>

namespace kit {
class TableView;
} // namespace kit

// A drop-down choice list: a table of texts in a near-black panel. The owner places, sizes,
// shows and hides it (resizing tableV with it), sets arr and reloads tableV; a chosen row goes
// to chooseArticleBlock with its text and index. The list never closes or resizes itself.
class QVArticleView : public kit::View, private kit::TableViewDataSource, private kit::TableViewDelegate {
    Q_OBJECT
public:
    explicit QVArticleView(const kit::Rect& frame, kit::View* parent = nullptr);
    ~QVArticleView() override;

    kit::TableView* tableV = nullptr;
    // Owners capture themselves weakly (QPointer): the list must not keep them alive.
    std::function<void(const QString& text, int index)> chooseArticleBlock;
    std::optional<QStringList> arr;

    // Every row is this high.
    static constexpr double kRowHeight = 44;

private:
    int numberOfRowsInSection(kit::TableView* table, int section) override;
    kit::TableViewCell* cellForRowAtIndexPath(kit::TableView* table, kit::IndexPath indexPath) override;
    std::optional<double> heightForRowAtIndexPath(kit::TableView* table, kit::IndexPath indexPath) override;
    void didSelectRowAtIndexPath(kit::TableView* table, kit::IndexPath indexPath) override;
};
