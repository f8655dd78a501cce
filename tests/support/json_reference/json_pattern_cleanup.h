#pragma once

#include <string>
#include <string_view>

#include "regex/pattern_object.h"

namespace quillark::testing {

// The JSON reader's three text clean-ups run by the pattern objects with the
// expressions JsonTextCleanup documents: the reference the hand-written
// clean-ups are checked against. The patterns are compiled once per object;
// a const object may be shared by the calls of one thread.
class JsonPatternCleanup {
  public:
    JsonPatternCleanup();

    std::string StripQuotes(std::string_view text) const;
    std::string TrimBlanks(std::string_view text) const;
    std::string CompactText(std::string_view text) const;

  private:
    PatternObject quote_trim_pattern_;
    PatternObject blank_trim_pattern_;
    PatternObject space_before_pattern_;
    PatternObject space_after_pattern_;
};

}  // namespace quillark::testing
