/*
 * A catalog section's heading: one white semibold label, filled from the section map and laid out
 * across the view's width.
 */
#include "writing/QVHeaderCollectionReusableView.h"

#include "kit/ui/Label.h"

QVHeaderCollectionReusableView::QVHeaderCollectionReusableView(const QString& identifier, kit::View* parent)
    : kit::CollectionReusableView(identifier, parent)
    , headL(new kit::Label(this))
{
    headL->setFont(kit::Font::systemFont(16, kit::Font::Weight::Semibold));
    headL->setTextColor(Qt::white);
}

void QVHeaderCollectionReusableView::setDict(const std::optional<QVariantMap>& dict)
{
    section = dict;
    // With no map, or a map without "type", the label is left empty.
    if (headL)
        headL->setText(dict ? dict->value(QStringLiteral("type")).toString() : QString());
}

void QVHeaderCollectionReusableView::layoutSubviews()
{
    kit::CollectionReusableView::layoutSubviews();
    if (headL)
        headL->setFrame({2, 8, std::max(0.0, bounds().width - 4), 28});
}
