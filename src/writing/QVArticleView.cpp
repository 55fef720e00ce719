/*
 * Shows the strings in arr as a one-section table on a near-black ground, one
 * QVArticleTableViewCell per string, and reports a tapped row through chooseArticleBlock with its
 * text and index. The view is the table's data source and delegate, and it detaches itself from
 * both on destruction.
 */
#include "writing/QVArticleView.h"

#include "services/QVColor.h"
#include "writing/QVArticleTableViewCell.h"

#include "kit/ui/Label.h"
#include "kit/ui/TableView.h"

QVArticleView::QVArticleView(const kit::Rect& frame, kit::View* parent)
    : kit::View(frame, parent)
{
    const QColor ground = initWithColor(QStringLiteral("#030304"));
    setBackgroundColor(ground);
    // The table takes the frame's size at construction; nothing in this file resizes it later.
    tableV = new kit::TableView(kit::Rect{0, 0, frame.width, frame.height});
    tableV->setBackgroundColor(ground);
    addSubview(tableV);
    tableV->setDataSource(this);
    tableV->setDelegate(this);
}

QVArticleView::~QVArticleView()
{
    tableV->setDataSource(nullptr);
    tableV->setDelegate(nullptr);
}

int QVArticleView::numberOfRowsInSection(kit::TableView*, int) { return arr ? int(arr->size()) : 0; }

kit::TableViewCell* QVArticleView::cellForRowAtIndexPath(kit::TableView* table, kit::IndexPath indexPath)
{
    auto* cell = QVArticleTableViewCell::cell(table);
    // With no arr, or a row outside it, the row shows an empty text.
    const QString text = arr && indexPath.row >= 0 && indexPath.row < arr->size() ? arr->at(indexPath.row) : QString();
    cell->article = text;
    if (cell->articleL)
        cell->articleL->setText(text);
    return cell;
}

std::optional<double> QVArticleView::heightForRowAtIndexPath(kit::TableView*, kit::IndexPath) { return kRowHeight; }

void QVArticleView::didSelectRowAtIndexPath(kit::TableView*, kit::IndexPath indexPath)
{
    // A row the current list no longer holds chooses nothing.
    if (!chooseArticleBlock || !arr || indexPath.row < 0 || indexPath.row >= arr->size())
        return;
    chooseArticleBlock(arr->at(indexPath.row), indexPath.row);
}
