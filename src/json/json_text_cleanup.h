#pragma once

#include <string>
#include <string_view>

namespace quillark {

// The JSON reader's text clean-ups. The first three are hand-written
// equivalents of clean-up expressions, giving byte-for-byte the results the
// pattern objects give for the same text (the tests keep the expressions
// themselves and check these against them):
//
//   StripQuotes   [\s　]+"|"[\s　]+|^[ 　"\t]+|[ 　"\t]+$   -> ""
//   TrimBlanks    ^[ 　\t]+|[ 　\t]+$                      -> ""
//   CompactText   [\s　]+(\[|{|")  -> "$1", then  (\]|}|")[\s　]+  -> "$1"
//
// each applied globally and multi-line (^ and $ at every CR or LF), with \s
// the ASCII white space and 　 the full-width space. Like the pattern objects
// they work on characters: a text that does not survive a GBK round trip
// unchanged is matched in UTF-16 and converted back, so stray bytes come out
// exactly as the pattern objects would give them.
class JsonTextCleanup {
  public:
    static std::string StripQuotes(std::string_view text);
    static std::string TrimBlanks(std::string_view text);
    static std::string CompactText(std::string_view text);

    // Escaped quotes stop being quotes, so that only the quotes that open and
    // close strings remain: every \" becomes \'' (an escaped backslash before
    // a closing quote is left alone, so that quote still closes its string).
    static std::string MaskEscapedQuotes(std::string_view text);
    // Turns every masked quote \'' back into \" in place.
    static void RestoreQuotes(std::string& text);

    // True when converting the text to UTF-16 and back gives the same bytes:
    // ASCII and double-byte characters the code page maps both ways.
    static bool IsRoundTripStable(std::string_view text);
};

}  // namespace quillark
