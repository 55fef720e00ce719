#pragma once
#include "kit/ui/TableViewCell.h"

#include <QPointer>
#include <memory>

namespace kit {
class Label;
class TableView;
} // namespace kit

class QVChatModel;

// A language of the picker: its name in a rounded box, highlighted when it is the marked one.
class QVLanguagesTableViewCell final : public kit::TableViewCell {
    Q_OBJECT
public:
    static inline const QString kIdentifier = QStringLiteral("QVLanguagesTableViewCell");

    explicit QVLanguagesTableViewCell(const QString& reuseIdentifier = kIdentifier);

    // A pooled cell of this class, or a new one.
    [[nodiscard]] static QVLanguagesTableViewCell* cell(kit::TableView* table);

    QPointer<kit::View> languageV;
    QPointer<kit::Label> languageLabel;
    std::shared_ptr<QVChatModel> model;

    // Shows `model`: its name, and the box's colour by its mark.
    void applyModel();

protected:
    void layoutSubviews() override;

private:
    void awakeFromNib();
};
