#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/result.h"

namespace quillark {

// Walks a command line the GNU way: "--name VALUE" and "--name=VALUE", short
// flags such as -h, and "--" ending the options. The programs take no
// operands, so anything that is not an option is reported as such.
class ArgumentReader {
  public:
    explicit ArgumentReader(const std::vector<std::string>& args) : args_(args) {}

    // Moves to the next argument; false at the end.
    bool Next();
    // The option's name ("--interval", "-h"), or the operand's text.
    const std::string& Name() const { return name_; }
    // Not an option: a bare word, "-", or anything after "--".
    bool IsOperand() const { return operand_; }
    // The option's value: the text after '=' or the next argument; a
    // failure naming the option when there is none.
    Result<std::string> TakeValue();
    // The option's value as `parse` reads it (text in, a Result out), stored
    // in `into`; the first failure otherwise, `into` left as it was.
    template <typename T, typename Parse>
    Result<void> TakeValueInto(T& into, const Parse& parse);
    // The option's value as it is, stored in `into`.
    template <typename T>
    Result<void> TakeValueInto(T& into) {
        return TakeValueInto(into, [](std::string value) -> Result<std::string> { return value; });
    }
    // A failure when a flag was written with "=VALUE".
    Result<void> RefuseValue() const;

  private:
    const std::vector<std::string>& args_;
    size_t next_ = 0;
    bool options_ended_ = false;
    std::string name_;
    std::optional<std::string> inline_value_;
    bool operand_ = false;
};

template <typename T, typename Parse>
Result<void> ArgumentReader::TakeValueInto(T& into, const Parse& parse) {
    Result<std::string> value = TakeValue();
    if (!value.Ok()) {
        return Fail(value.Reason());
    }
    auto parsed = parse(value.Value());
    if (!parsed.Ok()) {
        return Fail(parsed.Reason());
    }
    into = std::move(parsed).Value();
    return {};
}

}  // namespace quillark
