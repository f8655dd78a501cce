/*
 * Steps through args_ one at a time, keeping the current name, operand flag and inline value;
 * TakeValue may consume the following argument.
 */
#include "cli/argument_reader.h"

namespace quillark {

bool ArgumentReader::Next() {
    // Cleared first, so a value written after '=' on one option never carries over to the next.
    inline_value_.reset();
    while (next_ < args_.size()) {
        const std::string& arg = args_[next_++];
        if (!options_ended_ && arg == "--") {
            options_ended_ = true;
            continue;
        }
        operand_ = options_ended_ || arg.size() < 2 || arg[0] != '-';
        name_ = arg;
        if (!operand_ && arg.starts_with("--")) {
            if (const size_t equals = arg.find('='); equals != std::string::npos) {
                name_ = arg.substr(0, equals);
                inline_value_ = arg.substr(equals + 1);
            }
        }
        return true;
    }
    return false;
}

Result<std::string> ArgumentReader::TakeValue() {
    if (inline_value_) {
        return *inline_value_;
    }
    if (next_ >= args_.size()) {
        return Fail(name_ + " needs a value (" + name_ + " VALUE or " + name_ + "=VALUE)");
    }
    // Takes the next argument even when it starts with '-': "--interval -5" gives "-5".
    return args_[next_++];
}

Result<void> ArgumentReader::RefuseValue() const {
    if (inline_value_) {
        return Fail(name_ + " takes no value, not \"" + *inline_value_ + "\"");
    }
    return {};
}

}  // namespace quillark
