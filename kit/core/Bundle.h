#pragma once
#include <QString>

namespace kit {

// The application package: the resources folder with string tables, pictures and bundle info.
class Bundle final {
public:
    // The main bundle: TALQO_RESOURCES, else resources/ next to the binary or in
    // ../share/talqo, else the source tree's resources/ (for builds run in place).
    [[nodiscard]] static const Bundle& mainBundle();
    // A bundle at a folder; invalid when the folder does not exist.
    [[nodiscard]] static Bundle atPath(const QString& path);

    [[nodiscard]] bool isValid() const { return !root.isEmpty(); }
    [[nodiscard]] QString resourcePath() const { return root; }
    // <root>/<name>.<type> (a file or folder), empty when absent.
    [[nodiscard]] QString pathForResource(const QString& name, const QString& type) const;
    // A picture by name: tries .svg, .png, .gif, .jpg (and the exact name); empty when absent.
    [[nodiscard]] QString imagePath(const QString& name) const;

    // The text for a key from <root>/<table>.strings ("Localizable" when the table is empty).
    // A missing key gives `value` when that is not empty, else the key itself.
    [[nodiscard]] QString localizedStringForKey(const QString& key, const QString& value, const QString& table) const;

    // From Info.plist; empty when the bundle has none.
    [[nodiscard]] QString bundleIdentifier() const;
    [[nodiscard]] QString displayName() const;
    [[nodiscard]] QString shortVersion() const;

private:
    [[nodiscard]] QString infoString(const char* key) const;
    QString root;
};

} // namespace kit
