#pragma once
#include <QVariantList>

// The toolbox's role prompts, one catalog per interface language. A catalog is an array of
// category dictionaries {"type": title, "category": [entry, ...]}; an entry is a dictionary of
// texts {"title", "tips", "des", "plistName"}. Each is built once, on first use (thread-safe),
// from data compiled into the program, and never changes afterwards.
[[nodiscard]] const QVariantList& toolBoxCatalogHans();
[[nodiscard]] const QVariantList& toolBoxCatalogEn();
[[nodiscard]] const QVariantList& toolBoxCatalogHant();

// The catalog for a "configurationLanguage" value: "zh-Hans", "zh-Hant", English for any other.
[[nodiscard]] const QVariantList& toolBoxCatalogForLanguage(const QString& language);
