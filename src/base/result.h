// Result<T, E>: a value or the reason there is none, in the manner of std::expected (C++23).
#pragma once

#include <type_traits>
#include <utility>
#include <variant>

namespace tov {

// The failing side of a Result, so that `return Failure{error};` converts to any Result<T, E>.
template <class E>
struct Failure {
    E error;
};
template <class E>
Failure(E) -> Failure<E>;

// Holds either a T or an E. Reading the side that is not held is a programming error (the
// variant then throws std::bad_variant_access rather than reading garbage).
template <class T, class E>
class [[nodiscard]] Result {
    static_assert(!std::is_same_v<T, E>, "a Result needs its two sides to be told apart");

  public:
    using value_type = T;
    using error_type = E;

    template <class U = T, std::enable_if_t<std::is_constructible_v<T, U&&> &&
                                                !std::is_same_v<std::decay_t<U>, Result> &&
                                                !std::is_same_v<std::decay_t<U>, Failure<E>>,
                                            int> = 0>
    Result(U&& value) : held_(std::in_place_index<0>, std::forward<U>(value)) {}
    template <class G>
    Result(Failure<G> failure) : held_(std::in_place_index<1>, std::move(failure.error)) {}

    bool ok() const { return held_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { return std::get<0>(held_); }
    const T& value() const& { return std::get<0>(held_); }
    T&& value() && { return std::get<0>(std::move(held_)); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T&& operator*() && { return std::move(*this).value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    const E& error() const { return std::get<1>(held_); }

    template <class U>
    T value_or(U&& fallback) const& {
        return ok() ? value() : static_cast<T>(std::forward<U>(fallback));
    }

  private:
    std::variant<T, E> held_;
};

// A Result that carries no value: success, or the reason for the failure.
template <class E>
class [[nodiscard]] Result<void, E> {
  public:
    using value_type = void;
    using error_type = E;

    Result() = default;
    template <class G>
    Result(Failure<G> failure) : failed_(true), error_(std::move(failure.error)) {}

    bool ok() const { return !failed_; }
    explicit operator bool() const { return ok(); }
    void value() const {}
    const E& error() const { return error_; }

  private:
    bool failed_ = false;
    E error_{};
};

}  // namespace tov

#define TOV_RESULT_CONCAT_(a, b) a##b
#define TOV_RESULT_CONCAT(a, b) TOV_RESULT_CONCAT_(a, b)

// Evaluates expr (a Result); when it failed, returns its failure from the enclosing function,
// whose own Result must take the same error type.
#define TOV_TRY(expr)                                                         \
    do {                                                                      \
        auto&& tov_try_result_ = (expr);                                      \
        if (!tov_try_result_) return ::tov::Failure{tov_try_result_.error()}; \
    } while (0)

// Declares or assigns lhs from the value of expr (a Result), returning its failure as TOV_TRY
// does: `TOV_TRY_ASSIGN(auto size, fileSize(f));`.
#define TOV_TRY_ASSIGN(lhs, expr) \
    TOV_TRY_ASSIGN_IMPL_(TOV_RESULT_CONCAT(tov_try_value_, __LINE__), lhs, expr)
#define TOV_TRY_ASSIGN_IMPL_(tmp, lhs, expr)      \
    auto tmp = (expr);                            \
    if (!tmp) return ::tov::Failure{tmp.error()}; \
    lhs = std::move(tmp).value()
