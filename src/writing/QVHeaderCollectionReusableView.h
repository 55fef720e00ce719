/*
 * Declares the catalog's section heading view. The map given to setDict is kept as it is and
 * handed back by dict().
 */
#pragma once
#include "kit/ui/CollectionReusableView.h"

#include <QPointer>
#include <QVariantMap>
#include <optional>

namespace kit {
class Label;
} // namespace kit

// The title of a catalog section.
class QVHeaderCollectionReusableView : public kit::CollectionReusableView {
    Q_OBJECT
public:
    // This is the default identifier the view is pooled under.
    static inline const QString kReuseIdentifier = QStringLiteral("QVHeaderCollectionReusableView");

    explicit QVHeaderCollectionReusableView(const QString& identifier = kReuseIdentifier, kit::View* parent = nullptr);

    QPointer<kit::Label> headL;

    [[nodiscard]] const std::optional<QVariantMap>& dict() const { return section; }
    // One section {"type", "category"}: shows its "type".
    void setDict(const std::optional<QVariantMap>& dict);

protected:
    void layoutSubviews() override;

private:
    // It stays empty until setDict. The whole map is stored, not just its "type".
    std::optional<QVariantMap> section;
};
