#include "chat/QVLoadingTableViewCell.h"

#include "kit/ui/ImageView.h"
#include "kit/ui/TableView.h"

QVLoadingTableViewCell::QVLoadingTableViewCell(const QString& reuseIdentifier)
    : kit::TableViewCell(reuseIdentifier)
{
    // Where an answer's bubble starts: 20 points in, 10 down.
    loadingImgV = new kit::ImageView(kit::Rect{20, 10, 64, 40}, contentView());
    loadingImgV->setContentMode(kit::ImageView::ContentMode::ScaleAspectFit);
    loadingImgV->setAnimatedImageNamed(QStringLiteral("loadinganswer.gif"));
    setBackgroundColor(Qt::transparent);
    contentView()->setBackgroundColor(Qt::transparent);
}

QVLoadingTableViewCell* QVLoadingTableViewCell::cell(kit::TableView* table)
{
    if (auto* cell = qobject_cast<QVLoadingTableViewCell*>(table->dequeueReusableCell(kIdentifier)))
        return cell;
    return new QVLoadingTableViewCell(kIdentifier);
}
