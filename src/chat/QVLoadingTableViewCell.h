#pragma once
#include "kit/ui/TableViewCell.h"

#include <QPointer>

namespace kit {
class ImageView;
class TableView;
} // namespace kit

// The row that waits for an answer: the animated "loadinganswer.gif" where the answer will start.
// Shared with the translator.
class QVLoadingTableViewCell final : public kit::TableViewCell {
    Q_OBJECT
public:
    static inline const QString kIdentifier = QStringLiteral("QVLoadingTableViewCell");

    explicit QVLoadingTableViewCell(const QString& reuseIdentifier = kIdentifier);
    [[nodiscard]] static QVLoadingTableViewCell* cell(kit::TableView* table);

    QPointer<kit::ImageView> loadingImgV;
};
