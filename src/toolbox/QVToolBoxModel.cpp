/*
 * Turns the catalog's dictionaries into QVToolBoxModel records. modelWithKeyValues copies the text
 * keys and passes "category" on to modelArrayWithKeyValuesArray, which calls modelWithKeyValues
 * again for each element, so a category dictionary yields a record whose entries are records too.
 */
#include "toolbox/QVToolBoxModel.h"

namespace {

void takeText(const QVariantMap& values, const char* key, QString& field)
{
    const auto it = values.constFind(QLatin1String(key));
    // A key that holds a value other than a string leaves the field as it was, which is empty for
    // a new record.
    if (it != values.constEnd() && it->typeId() == QMetaType::QString)
        field = it->toString();
}

} // namespace

std::shared_ptr<QVToolBoxModel> QVToolBoxModel::modelWithKeyValues(const QVariantMap& values)
{
    auto model = std::make_shared<QVToolBoxModel>();
    takeText(values, "type", model->type);
    takeText(values, "title", model->title);
    takeText(values, "des", model->des);
    takeText(values, "tips", model->tips);
    takeText(values, "plistName", model->plistName);
    const auto entries = values.constFind(QStringLiteral("category"));
    if (entries != values.constEnd() && entries->typeId() == QMetaType::QVariantList)
        model->category = modelArrayWithKeyValuesArray(entries->toList());
    return model;
}

std::vector<std::shared_ptr<QVToolBoxModel>>
QVToolBoxModel::modelArrayWithKeyValuesArray(const QVariantList& array)
{
    std::vector<std::shared_ptr<QVToolBoxModel>> models;
    models.reserve(size_t(array.size()));
    for (const QVariant& element : array) {
        // Skipped elements make the result shorter than the array, so row indices need not match
        // array positions.
        if (element.typeId() == QMetaType::QVariantMap)
            models.push_back(modelWithKeyValues(element.toMap()));
    }
    return models;
}
