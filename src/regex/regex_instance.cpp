/*
 * Compiles a GBK pattern once, as UTF-16, and runs it against GBK subjects, converting subject and
 * replacement to UTF-16 for the engine and the results back.
 */
#include "regex/regex_instance.h"

#include "platform/text/text_codec.h"

namespace quillark {

RegexInstance::RegexInstance(std::string_view pattern, bool ignore_case, bool multiline,
                             bool global)
    : pattern_(pattern),
      global_(global),
      compiled_(RegexEngine::Compile(TextCodec::GbkToUtf16(pattern),
                                     RegexOptions{ignore_case, multiline})) {}

MatchCollection RegexInstance::Execute(std::string_view subject) const {
    // A null compiled form marks a rejected pattern: no matches and no engine call.
    if (!compiled_) {
        return MatchCollection();
    }
    // The global flag given at construction goes to the engine on each run.
    return MatchCollection(
        RegexEngine::Execute(*compiled_, TextCodec::GbkToUtf16(subject), global_));
}

std::string RegexInstance::Replace(std::string_view subject, std::string_view replacement) const {
    if (!compiled_) {
        return {};
    }
    return TextCodec::Utf16ToGbk(RegexEngine::Replace(*compiled_, TextCodec::GbkToUtf16(subject),
                                                      TextCodec::GbkToUtf16(replacement), global_));
}

}  // namespace quillark
