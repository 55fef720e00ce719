#pragma once
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <memory>
#include <vector>

// One record for both a toolbox category (type, category) and an entry (title, des, tips,
// plistName), filled from the catalog dictionaries by key.
class QVToolBoxModel final {
public:
    QString type;                                           // category title
    std::vector<std::shared_ptr<QVToolBoxModel>> category;  // the category's entries
    QString title;                                          // entry title
    QString des;                                            // role prompt
    QString tips;                                           // invitation and greeting text
    QString plistName;                                      // conversation key
    bool isSelect = false;                                  // the selected category

    // Sets every field whose key the dictionary holds with a value of the field's kind; the
    // elements of "category" become records too. Other keys and values are ignored.
    [[nodiscard]] static std::shared_ptr<QVToolBoxModel> modelWithKeyValues(const QVariantMap& values);
    // One record per dictionary of the array; elements that are no dictionaries are skipped.
    [[nodiscard]] static std::vector<std::shared_ptr<QVToolBoxModel>>
    modelArrayWithKeyValuesArray(const QVariantList& array);
};
