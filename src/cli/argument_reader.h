#pragma once

#include <optional>
#include <string>
#include <vector>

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
    // The option's value: the text after '=' or the next argument. False
    // with `error` when there is none.
    bool TakeValue(std::string& value, std::string& error);
    // False with `error` when a flag was written with "=VALUE".
    bool RefuseValue(std::string& error) const;

  private:
    const std::vector<std::string>& args_;
    size_t next_ = 0;
    bool options_ended_ = false;
    std::string name_;
    std::optional<std::string> inline_value_;
    bool operand_ = false;
};

}  // namespace quillark
