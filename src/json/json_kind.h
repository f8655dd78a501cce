#pragma once

#include <string_view>

namespace quillark {

// What a JSON value is, decided by its first byte: an object or an array has
// children, anything else is a plain value. The numbers are the ones the tree
// has always stored, so a kind printed as a number reads as before.
enum class JsonKind { kPlain = 0, kObject = 1, kArray = 2 };

// The kind of a value as it stands: no white space is skipped, so a value
// with a blank before its bracket is plain.
constexpr JsonKind KindOf(std::string_view value_text) {
    if (value_text.empty()) {
        return JsonKind::kPlain;
    }
    switch (value_text.front()) {
        case '{':
            return JsonKind::kObject;
        case '[':
            return JsonKind::kArray;
        default:
            return JsonKind::kPlain;
    }
}

}  // namespace quillark
