#pragma once
#include "kit/ui/View.h"

namespace kit {

// A view a collection pools by reuse identifier: cells and section headers and footers.
class CollectionReusableView : public View {
    Q_OBJECT
public:
    explicit CollectionReusableView(const QString& reuseIdentifier = {}, View* parent = nullptr)
        : View(parent)
        , identifier(reuseIdentifier)
    {
    }
    [[nodiscard]] const QString& reuseIdentifier() const { return identifier; }
    // Runs before the collection hands the view out again; subclasses reset their content.
    virtual void prepareForReuse() { setAlpha(1); }

private:
    QString identifier;
};

} // namespace kit
