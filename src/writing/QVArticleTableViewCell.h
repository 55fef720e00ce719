#pragma once
#include "kit/ui/TableViewCell.h"

#include <QPointer>
#include <optional>

namespace kit {
class Label;
class TableView;
} // namespace kit

// A row of the drop-down list: one choice in pale text on a near-black ground.
class QVArticleTableViewCell : public kit::TableViewCell {
    Q_OBJECT
public:
    explicit QVArticleTableViewCell(const QString& reuseIdentifier = QStringLiteral("QVArticleTableViewCell"));

    // A pooled row of the table, or a new one.
    [[nodiscard]] static QVArticleTableViewCell* cell(kit::TableView* table);

    QPointer<kit::Label> articleL;
    std::optional<QString> article;

protected:
    void layoutSubviews() override;
};
