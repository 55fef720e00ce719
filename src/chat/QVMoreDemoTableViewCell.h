#pragma once
#include "kit/ui/TableViewCell.h"

#include <QPointer>

namespace kit {
class Label;
class TableView;
} // namespace kit

// An example question in a rounded box; the row grows with the text.
class QVMoreDemoTableViewCell final : public kit::TableViewCell {
    Q_OBJECT
public:
    explicit QVMoreDemoTableViewCell(const QString& reuseIdentifier);

    QPointer<kit::View> demoV;
    QPointer<kit::Label> demoLabel;
    QString demoStr;

    [[nodiscard]] static QVMoreDemoTableViewCell* cell(kit::TableView* table);
    [[nodiscard]] kit::Size sizeThatFits(kit::Size size) const override;

protected:
    void layoutSubviews() override;

private:
    [[nodiscard]] double labelHeight(double width) const;
};
