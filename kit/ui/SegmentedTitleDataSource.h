#pragma once
#include "kit/text/Font.h"

#include <QColor>
#include <QStringList>

namespace kit {

// The titles of a segmented title bar and how they look, plain and selected.
class SegmentedTitleDataSource final {
public:
    QStringList titles;
    QColor titleNormalColor = Qt::gray;
    QColor titleSelectedColor = Qt::black;
    Font titleNormalFont = Font::systemFont(15);
    Font titleSelectedFont = Font::systemFont(15);

    [[nodiscard]] int numberOfItems() const { return int(titles.size()); }
};

} // namespace kit
