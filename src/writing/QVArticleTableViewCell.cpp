/*
 * Builds the drop-down list's row: a centred, pale label that fills the content view over a
 * near-black cell background. cell() takes a pooled row by the file's identifier or builds one
 * with it; the caller sets article and the label's text.
 */
#include "writing/QVArticleTableViewCell.h"

#include "services/QVColor.h"

#include "kit/ui/Label.h"
#include "kit/ui/TableView.h"

namespace {
const QString kIdentifier = QStringLiteral("QVArticleTableViewCell");
} // namespace

QVArticleTableViewCell::QVArticleTableViewCell(const QString& reuseIdentifier)
    : kit::TableViewCell(reuseIdentifier)
    , articleL(new kit::Label(contentView()))
{
    articleL->setFont(kit::Font::systemFont(14));
    articleL->setTextAlignment(Qt::AlignHCenter);
    setSelectionStyle(SelectionStyle::None);
    // Applied after the row's own look, so the colours hold whatever that look says.
    setBackgroundColor(initWithColor(QStringLiteral("#030304")));
    contentView()->setBackgroundColor(Qt::transparent);
    articleL->setTextColor(paleTextColor());
}

QVArticleTableViewCell* QVArticleTableViewCell::cell(kit::TableView* table)
{
    // A null table, or a pooled cell of another class, yields a new cell.
    if (auto* reused = qobject_cast<QVArticleTableViewCell*>(table ? table->dequeueReusableCell(kIdentifier) : nullptr))
        return reused;
    return new QVArticleTableViewCell(kIdentifier);
}

void QVArticleTableViewCell::layoutSubviews()
{
    kit::TableViewCell::layoutSubviews();
    // The QPointer check skips the layout once the label is gone.
    if (articleL)
        articleL->setFrame(contentView()->bounds());
}
