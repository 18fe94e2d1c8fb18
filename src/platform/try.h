#pragma once
// Passing an error up in one line, as AK's TRY does:
//
//   Pipe pipe = TRY(makePipe());    // a failed Result<T> returns its error
//   TRY(writeAll(file, bytes));     // a failed Error returns itself
//
// and with context added on the way up (`Error::wrap`: "context: error"):
//
//   Key key = TRY_WRAP(openKey(path), "could not read " + path);
//
// The enclosing function returns `Error` or a `Result<U>`. Built on the
// statement expressions that GCC and Clang both accept.
#include <utility>

#include "platform/result.h"

namespace pelloquin::try_detail {

inline bool failed(const Error& error) { return error.failed(); }
template <class T>
bool failed(const Result<T>& result) {
  return !result.ok();
}

inline Error errorOf(const Error& error) { return error; }
template <class T>
Error errorOf(const Result<T>& result) {
  return result.error();
}

inline void valueOf(Error&&) {}
template <class T>
T valueOf(Result<T>&& result) {
  return std::move(result).value();
}

}  // namespace pelloquin::try_detail

#define TRY(expression) \
  PELLOQUIN_TRY_RETURNING(expression, ::pelloquin::try_detail::errorOf(try_result_))

// `context` (a string) is only evaluated when the expression failed.
#define TRY_WRAP(expression, context) \
  PELLOQUIN_TRY_RETURNING(expression, ::pelloquin::try_detail::errorOf(try_result_).wrap(context))

// Evaluates `expression` into `try_result_`; on failure returns `failure`.
#define PELLOQUIN_TRY_RETURNING(expression, failure)                  \
  __extension__({                                                     \
    auto&& try_result_ = (expression);                                \
    if (::pelloquin::try_detail::failed(try_result_)) return failure; \
    ::pelloquin::try_detail::valueOf(std::move(try_result_));         \
  })
