/*
 * Loads a JSON text and indexes its delimiters so that the tree builder's searches and balance
 * checks are binary searches rather than scans. Load masks escaped quotes and then compacts blanks
 * next to brackets, braces and quotes. The constructor hides the inside of every closed string,
 * records the 1-based positions of each delimiter kind and the running balance after each one, and
 * keeps commas and closing braces and brackets with the balance just before them. It also decides
 * whether stretches of the text can be cut in place: the whole text when reusable_ holds,
 * otherwise only stretches that LoadsToItself accepts, which needs character starts that are found
 * only when compacting changes nothing.
 */
#include "json/loaded_json_text.h"

#include <algorithm>

#include "json/json_text_cleanup.h"

namespace quillark {
namespace {

// Maps a byte to its index among the seven delimiter lists, or -1 for any other byte.
int DelimiterIndex(char c) {
    switch (c) {
        case '{':
            return LoadedJsonText::kOpenBrace;
        case '}':
            return LoadedJsonText::kCloseBrace;
        case '[':
            return LoadedJsonText::kOpenBracket;
        case ']':
            return LoadedJsonText::kCloseBracket;
        case '"':
            return LoadedJsonText::kQuote;
        case ':':
            return LoadedJsonText::kColon;
        case ',':
            return LoadedJsonText::kComma;
        default:
            return -1;
    }
}

bool IsLineBreak(char c) {
    return c == '\n' || c == '\r';
}

// Loading masks escaped quotes before it removes white space, so removing
// white space can bring a backslash next to a quote: then the loaded text
// would mask differently when a part of it is loaded again.
bool MaskingKeeps(const std::string& text) {
    // Without a backslash there is nothing to mask, so the masking pass is skipped.
    if (text.find('\\') == std::string::npos) {
        return true;
    }
    return JsonTextCleanup::MaskEscapedQuotes(text) == text;
}

}  // namespace

std::shared_ptr<const LoadedJsonText> LoadedJsonText::Load(std::string_view text) {
    // Masking must come before compaction, or removed blanks could join a backslash to a quote
    // before masking sees it.
    std::string source = JsonTextCleanup::CompactText(
        text.find('\\') == std::string_view::npos ? std::string(text)
                                                  : JsonTextCleanup::MaskEscapedQuotes(text));
    return std::shared_ptr<const LoadedJsonText>(new LoadedJsonText(std::move(source)));
}

LoadedJsonText::LoadedJsonText(std::string source)
    : source_(std::make_shared<const std::string>(std::move(source))) {
    // The inside of every closed string is hidden from the searches; an
    // unclosed last string stays visible. The text is read through that
    // filter rather than copied with its strings blanked.
    const std::string& text = *source_;
    const size_t quote_count = static_cast<size_t>(std::count(text.begin(), text.end(), '"'));
    // With an odd count the last quote never closes, and bytes after it stay visible: in `a"b"c"d`
    // the `d` is searched but `b` is not.
    const size_t unclosed_from = quote_count % 2 == 1 ? text.rfind('"') + 1 : text.size();
    auto for_each_visible = [&](auto visit) {
        bool inside = false;
        for (size_t i = 0; i < text.size(); ++i) {
            const char c = text[i];
            // A quote is always visited, so quotes themselves stay searchable while toggling the
            // inside state.
            if (c == '"') {
                inside = !inside;
            } else if (inside && i < unclosed_from) {
                continue;
            }
            visit(i, c);
        }
    };
    // Counted first so that every list is allocated once at its final size.
    std::array<size_t, 7> counts{};
    // First pass: only counts, so each list can be reserved at its final size.
    for_each_visible([&](size_t, char c) {
        const int delimiter = DelimiterIndex(c);
        if (delimiter != -1) {
            ++counts[static_cast<size_t>(delimiter)];
        }
    });
    size_t total = 0;
    for (size_t d = 0; d < counts.size(); ++d) {
        positions_[d].reserve(counts[d]);
        total += counts[d];
    }
    all_positions_.reserve(total);
    balance_after_.reserve(total);
    commas_.reserve(counts[kComma]);
    closing_braces_.reserve(counts[kCloseBrace]);
    closing_brackets_.reserve(counts[kCloseBracket]);

    Balance balance;
    bool ascii_outside_strings = true;
    for_each_visible([&](size_t i, char c) {
        // A byte at 0x80 or above is never indexed and makes the text fail the reusable test.
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii_outside_strings = false;
            return;
        }
        const int delimiter = DelimiterIndex(c);
        if (delimiter == -1) {
            return;
        }
        const int position = static_cast<int>(i) + 1;
        positions_[static_cast<size_t>(delimiter)].push_back(position);
        switch (delimiter) {
            case kOpenBrace:
                ++balance.braces;
                break;
            case kCloseBrace:
                // A closing delimiter is stored with the balance before it closes. In `{"a":1}`
                // the balance after the colon at 5 is one brace with even quotes, the same as
                // before the brace at 7, so FirstBalanced finds 7.
                closing_braces_.push_back({balance, position});
                --balance.braces;
                break;
            case kOpenBracket:
                ++balance.brackets;
                break;
            case kCloseBracket:
                closing_brackets_.push_back({balance, position});
                --balance.brackets;
                break;
            case kQuote:
                balance.quotes_odd ^= 1;
                break;
            case kComma:
                commas_.push_back({balance, position});
                break;
            default:
                break;
        }
        // Every delimiter's position and the balance after it, in text order, for BalanceThrough.
        all_positions_.push_back(position);
        balance_after_.push_back(balance);
    });
    // FirstBalanced looks these up by balance and then position, so they are sorted here.
    std::sort(commas_.begin(), commas_.end());
    std::sort(closing_braces_.begin(), closing_braces_.end());
    std::sort(closing_brackets_.begin(), closing_brackets_.end());
    reusable_ = ascii_outside_strings && balance.quotes_odd == 0 &&
                JsonTextCleanup::IsRoundTripStable(*source_) && MaskingKeeps(*source_);
    if (reusable_) {
        FindLineEdgeBlanks();
    } else if (JsonTextCleanup::IsRoundTripStable(*source_) && MaskingKeeps(*source_) &&
               JsonTextCleanup::CompactText(*source_) == *source_) {
        // Loading rewrites short local patterns only; when the whole text has
        // none, neither has any stretch of it that starts and ends on
        // character boundaries.
        FindLineEdgeBlanks();
        FindCharacterStarts();
    }
}

void LoadedJsonText::FindCharacterStarts() {
    const std::string& text = *source_;
    // Two extra slots let last + 1 be checked when last is the final byte; slot 0 goes unused.
    character_starts_.assign(text.size() + 2, false);
    for (size_t i = 0; i < text.size();) {
        character_starts_[i + 1] = true;
        // A byte at 0x80 or above starts a two-byte character, so its next byte is never a start.
        i += static_cast<unsigned char>(text[i]) >= 0x80 ? size_t{2} : size_t{1};
    }
    character_starts_[text.size() + 1] = true;
}

bool LoadedJsonText::LoadsToItself(int first, int last) const {
    // Without character starts (reusable texts, or texts whose compaction changes them) no stretch
    // qualifies.
    if (character_starts_.empty() || first < 1 || last < first || last > length()) {
        return false;
    }
    if (!character_starts_[static_cast<size_t>(first)] ||
        !character_starts_[static_cast<size_t>(last) + 1]) {
        return false;
    }
    // Equal quote parity before first and through last means the stretch does not cut a string
    // open at one end only.
    return BalanceThrough(last).quotes_odd == BalanceThrough(first - 1).quotes_odd;
}

void LoadedJsonText::FindLineEdgeBlanks() {
    const std::string& text = *source_;
    const size_t n = text.size();
    auto blank_length = [&](size_t i) -> size_t {
        if (text[i] == ' ' || text[i] == '\t') {
            return 1;
        }
        // Two 0xA1 bytes are the ideographic space, a blank like space and tab.
        return (i + 1 < n && text[i] == '\xA1' && text[i + 1] == '\xA1') ? 2 : 0;
    };
    for (size_t i = 0; i < n;) {
        size_t length = blank_length(i);
        if (length == 0) {
            // Non-blank double-byte characters are stepped over whole so their second byte is
            // never read as a blank.
            i += static_cast<unsigned char>(text[i]) >= 0x80 ? size_t{2} : size_t{1};
            continue;
        }
        const size_t first = i;
        while (i < n && (length = blank_length(i)) != 0) {
            i += length;
        }
        // A run counts when a line break touches it on either side. In "a\n  b" the run at indices
        // 2 and 3 follows the break and is stored as (3, 4).
        const bool after_break = first > 0 && IsLineBreak(text[first - 1]);
        const bool before_break = i < n && IsLineBreak(text[i]);
        if (after_break || before_break) {
            line_edge_blanks_.emplace_back(static_cast<int>(first) + 1, static_cast<int>(i));
        }
    }
}

int LoadedJsonText::Find(Delimiter delimiter, int from, int last) const {
    const std::vector<int>& list = positions_[delimiter];
    // First position at or after `from`, clamped to 1, and only if it is not past `last`.
    auto found = std::lower_bound(list.begin(), list.end(), std::max(from, 1));
    return (found != list.end() && *found <= last) ? *found : -1;
}

int LoadedJsonText::LastBetween(Delimiter delimiter, int after, int before) const {
    const std::vector<int>& list = positions_[delimiter];
    // Last position strictly before `before`, and only if it is strictly after `after`.
    auto found = std::lower_bound(list.begin(), list.end(), before);
    if (found == list.begin()) {
        return -1;
    }
    --found;
    return *found > after ? *found : -1;
}

bool LoadedJsonText::IsAt(Delimiter delimiter, int position) const {
    return std::binary_search(positions_[delimiter].begin(), positions_[delimiter].end(), position);
}

LoadedJsonText::Balance LoadedJsonText::BalanceThrough(int position) const {
    // The balance after the last delimiter at or before `position`; zero balance when none
    // precedes it.
    auto after = std::upper_bound(all_positions_.begin(), all_positions_.end(), position);
    if (after == all_positions_.begin()) {
        return Balance{};
    }
    return balance_after_[static_cast<size_t>(after - all_positions_.begin() - 1)];
}

bool LoadedJsonText::IsBalanced(int from, int to) const {
    if (from == -1 || to == -1) {
        return false;
    }
    // Adjacent or crossed positions enclose nothing, so they count as balanced.
    if (to - 1 <= from) {
        return true;  // nothing lies strictly between
    }
    // Balanced when the delimiters strictly between the two positions leave the balance as it was
    // after `from`.
    return BalanceThrough(to - 1) == BalanceThrough(from);
}

const std::vector<LoadedJsonText::BalancedPosition>* LoadedJsonText::BalancedList(
    Delimiter delimiter) const {
    switch (delimiter) {
        case kComma:
            return &commas_;
        case kCloseBrace:
            return &closing_braces_;
        case kCloseBracket:
            return &closing_brackets_;
        default:
            return nullptr;
    }
}

int LoadedJsonText::FirstBalanced(Delimiter delimiter, int start, int after, int before) const {
    const std::vector<BalancedPosition>* list = BalancedList(delimiter);
    if (list == nullptr || start == -1) {
        return -1;
    }
    const Balance wanted = BalanceThrough(start);
    // Searching from after + 1 makes `after` exclusive; the hit must carry the wanted balance and
    // lie before `before`.
    auto found = std::lower_bound(list->begin(), list->end(), BalancedPosition{wanted, after + 1});
    if (found == list->end() || found->before != wanted || found->position >= before) {
        return -1;
    }
    return found->position;
}

bool LoadedJsonText::HasLineEdgeBlank(int first, int last) const {
    // Runs are recorded in text order, so this finds the first run ending at or after `first`; it
    // overlaps when it starts no later than `last`.
    auto found = std::lower_bound(
        line_edge_blanks_.begin(), line_edge_blanks_.end(), first,
        [](const std::pair<int, int>& run, int position) { return run.second < position; });
    return found != line_edge_blanks_.end() && found->first <= last;
}

}  // namespace quillark
