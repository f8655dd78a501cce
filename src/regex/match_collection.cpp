/*
 * Reads one run's matches from a shared RegexMatches, checking every index first and turning
 * UTF-16 offsets back into GBK text through Cut.
 */
#include "regex/match_collection.h"

#include "platform/text/text_codec.h"

namespace quillark {

int MatchCollection::Count() const {
    return matches_ ? static_cast<int>(matches_->Count()) : 0;
}

std::string MatchCollection::Value(int index) const {
    if (!Contains(index)) {
        return {};
    }
    return Cut(matches_->Start(static_cast<size_t>(index)),
               matches_->End(static_cast<size_t>(index)));
}

int MatchCollection::FirstIndex(int index) const {
    if (!Contains(index)) {
        return 0;
    }
    return static_cast<int>(matches_->Start(static_cast<size_t>(index)));
}

int MatchCollection::SubMatchCount(int index) const {
    if (!Contains(index)) {
        return 0;
    }
    return static_cast<int>(matches_->group_count);
}

std::string MatchCollection::SubMatch(int index, int group) const {
    if (!Contains(index) || group < 0 || group >= SubMatchCount(index)) {
        return {};
    }
    // The caller's group numbers are one below the engine's: group 0 here reads the engine's group
    // 1.
    const size_t start =
        matches_->Start(static_cast<size_t>(index), static_cast<size_t>(group) + 1);
    // A group that took no part in this match has no start, and it reads as empty text.
    if (start == RegexMatches::kUnset) {
        return {};
    }
    return Cut(start, matches_->End(static_cast<size_t>(index), static_cast<size_t>(group) + 1));
}

std::string MatchCollection::Cut(size_t start, size_t end) const {
    // Offsets count UTF-16 code units of the converted subject; for example start 2 and end 5 cut
    // three units before they become GBK.
    return TextCodec::Utf16ToGbk(std::u16string_view(matches_->subject).substr(start, end - start));
}

}  // namespace quillark
