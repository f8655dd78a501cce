/*
 * Gives each server-list column's title in GBK, converted from the UTF-8 column table on first use
 * and kept for the rest of the run.
 */
#include "board/server_list_columns.h"

#include "platform/text_codec.h"

namespace quillark::server_list {

const std::string& ColumnTitleGbk(int column) {
    // The static initialiser runs once. Each title is placed at its entry's own index, not at its
    // position in the table.
    static const std::array<std::string, kColumnCount> titles = [] {
        std::array<std::string, kColumnCount> converted;
        for (const auto& entry : kColumns) {
            converted[static_cast<size_t>(entry.index)] = TextCodec::Utf8ToGbk(entry.title_utf8);
        }
        return converted;
    }();
    static const std::string empty;
    // An index out of range gets a static empty string, so the returned reference stays valid.
    if (column < 0 || column >= kColumnCount) {
        return empty;
    }
    return titles[static_cast<size_t>(column)];
}

}  // namespace quillark::server_list
