#pragma once

#include <cassert>
#include <concepts>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace quillark {

// Why an operation failed, in the user's words (UTF-8): the text a message
// shows as it is.
struct Failure {
    std::string reason;
};

// The failure of an operation, for `return Fail("...")`.
inline Failure Fail(std::string reason) {
    return Failure{std::move(reason)};
}

// What a fallible operation of ours gives: its value, or the failure and its
// reason. C++20 has no std::expected and Debian 12 packages no header-only
// one, hence this small type of our own.
template <typename T>
class [[nodiscard]] Result {
  public:
    // From anything a T is made from: `return text;`, `return std::nullopt;`.
    template <typename U = T>
    requires(!std::same_as<std::remove_cvref_t<U>, Failure> &&
             !std::same_as<std::remove_cvref_t<U>, Result> && std::convertible_to<U, T>)
        Result(U&& value)
        : state_(std::in_place_index<0>, std::forward<U>(value)) {}
    Result(Failure failure) : state_(std::in_place_index<1>, std::move(failure)) {}

    bool Ok() const { return state_.index() == 0; }

    // Only when Ok().
    T& Value() & { return *Held(); }
    const T& Value() const& { return *Held(); }
    T&& Value() && { return std::move(*Held()); }

    // Only when !Ok().
    const std::string& Reason() const {
        assert(!Ok());
        return std::get_if<1>(&state_)->reason;
    }

  private:
    T* Held() {
        assert(Ok());
        return std::get_if<0>(&state_);
    }
    const T* Held() const {
        assert(Ok());
        return std::get_if<0>(&state_);
    }

    std::variant<T, Failure> state_;
};

// An operation with nothing to give but success or its failure; a
// default-made one (`return {};`) is a success.
template <>
class [[nodiscard]] Result<void> {
  public:
    Result() = default;
    Result(Failure failure) : failure_(std::move(failure)) {}

    bool Ok() const { return !failure_.has_value(); }

    // Only when !Ok().
    const std::string& Reason() const {
        assert(!Ok());
        return failure_->reason;
    }

  private:
    std::optional<Failure> failure_;
};

}  // namespace quillark
