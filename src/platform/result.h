#pragma once
// `Result<T>` holds either a value or a non-empty `Error`, in the shape of
// C++23's std::expected. Operations without a value return `Error` itself.
#include <cassert>
#include <utility>
#include <variant>

#include "platform/error.h"

namespace pelloquin {

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::move(value)) {}     // NOLINT(google-explicit-constructor)
  Result(Error error) : state_(std::move(error)) {  // NOLINT(google-explicit-constructor)
    assert(std::get<Error>(state_).failed());
  }

  bool ok() const noexcept { return std::holds_alternative<T>(state_); }
  explicit operator bool() const noexcept { return ok(); }

  T& value() & { return std::get<T>(state_); }
  const T& value() const& { return std::get<T>(state_); }
  T&& value() && { return std::get<T>(std::move(state_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  Error error() const {
    if (const Error* e = std::get_if<Error>(&state_)) return *e;
    return {};
  }

  T valueOr(T fallback) const& { return ok() ? value() : std::move(fallback); }

 private:
  std::variant<T, Error> state_;
};

}  // namespace pelloquin
