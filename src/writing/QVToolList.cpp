/*
 * Holds the fixed table of 18 writing tools and answers lookups by form and type, by place in the
 * current layout, and by localized name. It builds the four default catalog sections and checks
 * the shape of the stored catalog list. refreshToolList ties these together: it reads the stored
 * list, drops it and clears every pin flag when the first preferred language changed, and
 * otherwise falls back to storing the given models.
 */
#include "writing/QVToolList.h"

#include "services/QVLocalization.h"

#include "kit/core/Locale.h"
#include "kit/core/UserDefaults.h"

namespace {

using F = QVToolForm;

// Every read and write here goes through the standard defaults store.
kit::UserDefaults& defaults() { return kit::UserDefaults::standardUserDefaults(); }

// Each row gives its identity S-k, its full-layout place, its short-layout place, its form, its
// form type (-1 for forms without one), its history key and its pin flag. The email and xingzuo
// rows have no short-layout place, so the short layout leaves them out. No row has Normal type 8.
std::vector<QVToolItem> makeItems()
{
    // S, k, full place, short place, form, type, history key, pin flag
    return {
        {1, 1, {0, 0}, QVToolPlace{0, 0}, F::Normal, 0, "general", "haveSetNormal"},
        {1, 2, {0, 1}, QVToolPlace{0, 1}, F::Article, -1, "article", "haveSetArticle"},
        {1, 3, {0, 2}, QVToolPlace{0, 2}, F::Story, 0, "story", "haveSetStory"},
        {1, 4, {0, 3}, QVToolPlace{0, 3}, F::Normal, 1, "lunwen", "haveSetLunwen"},
        {1, 5, {0, 4}, QVToolPlace{0, 4}, F::Normal, 2, "zongjie", "haveSetZongjie"},
        {1, 6, {0, 5}, QVToolPlace{0, 5}, F::Normal, 3, "shige", "haveSetShige"},
        {2, 1, {1, 0}, QVToolPlace{1, 0}, F::Story, 1, "dailyreport", "haveSetDailyreport"},
        {2, 2, {1, 1}, QVToolPlace{1, 1}, F::Translator, -1, "translator", "haveSetTranslator"},
        {2, 3, {1, 2}, std::nullopt, F::Email, -1, "email", "haveSetEmail"},
        {2, 4, {1, 3}, QVToolPlace{1, 2}, F::Normal, 4, "replyleader", "haveSetReplyleader"},
        {2, 5, {1, 4}, QVToolPlace{1, 3}, F::Normal, 5, "titlegenerate", "haveSetTitlegenerate"},
        {3, 1, {2, 0}, QVToolPlace{2, 0}, F::Story, 2, "xinqing", "haveSetXinqing"},
        {3, 2, {2, 1}, QVToolPlace{2, 1}, F::Story, 3, "pengyouquan", "haveSetPengyouquan"},
        {3, 3, {2, 2}, QVToolPlace{2, 2}, F::Festival, -1, "holidaywishes", "haveSetHolidaywishes"},
        {4, 1, {3, 0}, QVToolPlace{3, 0}, F::Normal, 6, "dream", "haveSetDream"},
        {4, 2, {3, 1}, QVToolPlace{3, 1}, F::Normal, 7, "jieyou", "haveSetJieyou"},
        {4, 3, {3, 2}, std::nullopt, F::Constellation, -1, "xingzuo", "haveSetXingzuo"},
        {4, 5, {3, 3}, QVToolPlace{3, 2}, F::Normal, 9, "kuazan", "haveSetKuazan"},
    };
}

std::optional<QVToolPlace> placeIn(const QVToolItem& tool, bool full)
{
    // The full layout places every tool; the short layout may have no place for a tool.
    return full ? std::optional<QVToolPlace>(tool.full) : tool.shortPlace;
}

// Every value must be a string; an empty map passes.
bool isTextToTextMap(const QVariant& value)
{
    if (value.typeId() != QMetaType::QVariantMap)
        return false;
    const QVariantMap map = value.toMap();
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        if (it.value().typeId() != QMetaType::QString)
            return false;
    return true;
}

// A section needs a string "type" and a "category" list whose entries are string-to-string maps;
// an empty list passes here.
bool isSection(const QVariant& value)
{
    if (value.typeId() != QMetaType::QVariantMap)
        return false;
    const QVariantMap section = value.toMap();
    const QVariant type = section.value(QStringLiteral("type"));
    const QVariant items = section.value(QStringLiteral("category"));
    if (type.typeId() != QMetaType::QString || items.typeId() != QMetaType::QVariantList)
        return false;
    const QVariantList list = items.toList();
    return std::all_of(list.cbegin(), list.cend(), isTextToTextMap);
}

} // namespace

// For example S=2, k=3 gives "categoryBigTitle2-3".
QString QVToolItem::desKey() const { return QStringLiteral("categoryBigTitle%1-%2").arg(S).arg(k); }

QVariantMap QVToolItem::item() const
{
    // Image keys use S+1, so tool 1-2 gets "category2-2-1" and "category2-2".
    return {{QStringLiteral("image"), QStringLiteral("category%1-%2-1").arg(S + 1).arg(k)},
            {QStringLiteral("img"), QStringLiteral("category%1-%2").arg(S + 1).arg(k)},
            {QStringLiteral("des"), localizedString(desKey())}};
}

const std::vector<QVToolItem>& toolItems()
{
    // Built once, on first use. The static keeps the pointers that the lookups return valid.
    static const std::vector<QVToolItem> items = makeItems();
    return items;
}

// A row with type -1 matches any asked type, and the first match in identity order wins.
// toolForForm(Normal, 8) returns null, since no row has Normal type 8.
const QVToolItem* toolForForm(QVToolForm form, int type)
{
    for (const QVToolItem& tool : toolItems())
        if (tool.form == form && (tool.type == type || tool.type < 0))
            return &tool;
    return nullptr;
}

const QStringList& pinFlagKeys()
{
    // 19 keys: the ten Normal types in type order, including the tarot flag, then the other nine
    // tools.
    static const QStringList keys{
        "haveSetNormal",      "haveSetLunwen",      "haveSetZongjie",     "haveSetShige",         "haveSetReplyleader",
        "haveSetTitlegenerate", "haveSetDream",     "haveSetJieyou",      kTaluopaiPinFlag,       "haveSetKuazan",
        "haveSetArticle",     "haveSetStory",       "haveSetDailyreport", "haveSetXinqing",       "haveSetPengyouquan",
        "haveSetTranslator",  "haveSetEmail",       "haveSetHolidaywishes", "haveSetXingzuo"};
    return keys;
}

bool usesFullLayout()
{
    // An exact string compare; a missing or different value gives the short layout.
    return defaults().stringForKey(QStringLiteral("configurationLanguage")) == QLatin1String("zh-Hans");
}

const QVToolItem* toolAtPlace(int section, int row)
{
    // Reads the layout on every call, so a language change takes effect at once.
    const bool full = usesFullLayout();
    for (const QVToolItem& tool : toolItems())
        if (const auto place = placeIn(tool, full); place && place->section == section && place->row == row)
            return &tool;
    return nullptr;
}

const QVToolItem* toolForDes(const QString& des)
{
    // In identity order; the first equal name decides.
    for (const QVToolItem& tool : toolItems())
        if (localizedString(tool.desKey()) == des)
            return &tool;
    return nullptr;
}

QVariantList defaultToolList()
{
    const bool full = usesFullLayout();
    QVariantList sections;
    // Sections 1 to 4 collect the tools whose place section is S-1. In the short layout the second
    // section holds dailyreport, translator, replyleader and titlegenerate, with email left out.
    for (int S = 1; S <= 4; ++S) {
        std::vector<std::pair<int, QVariantMap>> rows;
        for (const QVToolItem& tool : toolItems())
            if (const auto place = placeIn(tool, full); place && place->section == S - 1)
                rows.emplace_back(place->row, tool.item());
        // Rows are distinct within a section in the table, so sorting by row fixes the order.
        std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        QVariantList items;
        for (const auto& row : rows)
            items.append(row.second);
        // Each section's title comes from the localized "categoryBigTitleS".
        const QString titleKey = QStringLiteral("categoryBigTitle%1").arg(S);
        sections.append(QVariantMap{{QStringLiteral("type"), localizedString(titleKey)}, {QStringLiteral("category"), items}});
    }
    return sections;
}

std::optional<QVariantList> storedToolList()
{
    const QVariant stored = defaults().objectForKey(kCategoryListKey);
    // Anything other than a list, including no stored value, counts as no list.
    if (stored.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    const QVariantList list = stored.toList();
    // A single section of the wrong shape rejects the whole list.
    if (!std::all_of(list.cbegin(), list.cend(), isSection))
        return std::nullopt;
    // A list without a single tool would leave the catalog empty for good: it is damaged too.
    const bool anyTool = std::any_of(list.cbegin(), list.cend(), [](const QVariant& section) {
        return !section.toMap().value(QStringLiteral("category")).toList().isEmpty();
    });
    if (!anyTool)
        return std::nullopt;
    return list;
}

void storeDefaultToolList(const QVariantList& models)
{
    defaults().setObject(models, kCategoryListKey);
    // The list shows nothing pinned: a flag left set would offer to unpin a tile that is gone.
    for (const QString& flag : pinFlagKeys())
        if (defaults().boolForKey(flag))
            defaults().setBool(false, flag);
}

QVariantList refreshToolList(const QVariantList& models)
{
    std::optional<QVariantList> stored = storedToolList();
    // With no preferred language the check is skipped and the stored list stands.
    const QStringList languages = kit::Locale::preferredLanguages();
    if (!languages.isEmpty()) {
        const QString first = languages.first();
        const QVariant before = defaults().objectForKey(QStringLiteral("beforeLanguage"));
        // With no remembered language, as on first launch, the reset runs as well. The new
        // language is saved first so the reset happens once per change.
        if (before.typeId() != QMetaType::QString || before.toString() != first) {
            defaults().setObject(first, QStringLiteral("beforeLanguage"));
            for (const QString& flag : pinFlagKeys())
                defaults().setBool(false, flag);
            // Dropping the stored list makes the code below store `models` in its place.
            stored.reset();
        }
    }
    if (stored)
        return *stored;
    // This also clears the pin flags, so the new list shows nothing pinned.
    storeDefaultToolList(models);
    return models;
}
