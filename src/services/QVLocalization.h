#pragma once
#include <QString>

// The interface text for a key in the language chosen at launch ("configurationLanguage"),
// from the table "Localizable" of that language's folder. A key the table lacks gives the key;
// a missing folder (or no language chosen) gives the empty text.
[[nodiscard]] QString localizedString(const QString& key);
