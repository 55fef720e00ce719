/*
 * A section-and-row position shared by tables and collections, where item is another name for row;
 * it orders by section first and then by row, so it can key sorted containers.
 */
#pragma once

namespace kit {

// A row (tables) or item (collections) within a section.
struct IndexPath final {
    int section = 0;
    int row = 0;

    [[nodiscard]] static constexpr IndexPath forRow(int row, int section) { return {section, row}; }
    [[nodiscard]] static constexpr IndexPath forItem(int item, int section) { return {section, item}; }
    [[nodiscard]] constexpr int item() const { return row; }

    friend constexpr bool operator==(const IndexPath&, const IndexPath&) = default;
    friend constexpr bool operator<(const IndexPath& a, const IndexPath& b)
    {
        return a.section != b.section ? a.section < b.section : a.row < b.row;
    }
};

} // namespace kit
