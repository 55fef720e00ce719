#pragma once
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <optional>
#include <vector>

// The writing tools' vocabulary: which tool sits where in the catalog, which form opens it, and
// the keys of its history and pin flag. The catalog, the form base and every form read it here.

// The form a tool opens.
enum class QVToolForm { Normal, Story, Article, Translator, Email, Festival, Constellation };

struct QVToolPlace {
    int section = 0;
    int row = 0;
};

struct QVToolItem {
    int S = 0;                            // identity S-k: "categoryBigTitleS-k" names the tool
    int k = 0;
    QVToolPlace full;                     // place in the "zh-Hans" layout
    std::optional<QVToolPlace> shortPlace; // place in the other languages' layout, if listed
    QVToolForm form = QVToolForm::Normal;
    int type = -1;                        // the form's `type`, -1 for forms without one
    QString historyKey;
    QString pinFlag;

    // "categoryBigTitleS-k"
    [[nodiscard]] QString desKey() const;
    // {"image", "img", "des"}, the name looked up now in the interface language.
    [[nodiscard]] QVariantMap item() const;
};

// The 18 tools, in identity order.
[[nodiscard]] const std::vector<QVToolItem>& toolItems();
// The tool of a form (and its `type`, for the free-text and length-choice forms); null for none.
[[nodiscard]] const QVToolItem* toolForForm(QVToolForm form, int type = -1);
// The free-text form's `type` 8 has no tool, only this flag.
inline const QString kTaluopaiPinFlag = QStringLiteral("haveSetTaluopai");
// All 19 pin flags, in the order the language reset clears them.
[[nodiscard]] const QStringList& pinFlagKeys();

// True for "zh-Hans" in "configurationLanguage"; every other value, or none, is the short layout.
[[nodiscard]] bool usesFullLayout();
// The tool shown at (section, row) of the default list of the current layout; null for none.
[[nodiscard]] const QVToolItem* toolAtPlace(int section, int row);
// The tool whose name (in the interface language) is `des`; null for none.
[[nodiscard]] const QVToolItem* toolForDes(const QString& des);

// Four sections for the interface language, without a commonly-used section.
[[nodiscard]] QVariantList defaultToolList();
// "categoryList" as stored; none when absent, not a list of sections of the stored shape, or
// without a single tool (no sections, or only empty ones).
[[nodiscard]] std::optional<QVariantList> storedToolList();
// Stores `models`, a list without a commonly-used section, as "categoryList" and clears every
// pin flag, so no form offers to unpin a tile the list does not show.
void storeDefaultToolList(const QVariantList& models);
// The catalog refresh: resets the pin flags when the first preferred language changed, then
// returns the stored list, or stores and returns `models` when there is none.
[[nodiscard]] QVariantList refreshToolList(const QVariantList& models);

// Keys of the catalog's notification and of the commonly-used section's title.
inline const QString kInsertNormalNotification = QStringLiteral("insertNormal");
inline const QString kCategoryListKey = QStringLiteral("categoryList");
