#pragma once
// Errors are values. An `Error` is either empty (no error) or a shared,
// immutable detail that names what failed and carries the system's code
// (GetLastError, HRESULT, errno). A fixed error that callers recognise by
// identity is made once and compared with `is`. Subsystems derive their own
// details (a tool's exit status, say) and callers reach them with `as`.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

namespace pelloquin {

struct ErrorDetail {
  explicit ErrorDetail(std::string text, std::int64_t code = 0)
      : message(std::move(text)), systemCode(code) {}
  virtual ~ErrorDetail() = default;
  std::string message;
  std::int64_t systemCode = 0;
};

class [[nodiscard]] Error {
 public:
  Error() = default;

  static Error make(std::string message, std::int64_t systemCode = 0) {
    return Error(std::make_shared<const ErrorDetail>(std::move(message), systemCode));
  }
  template <class Detail, class... Args>
  static Error of(Args&&... args) {
    return Error(std::make_shared<const Detail>(std::forward<Args>(args)...));
  }
  // "what: " and the system's text for an errno value, with that code.
  static Error fromErrno(const std::string& what, int code);
  // "what: " and the system's text for a Windows error code (GetLastError,
  // LSTATUS), with that code. Built into the Windows program only.
  static Error fromWindowsError(const std::string& what, std::uint32_t code);
  // fromWindowsError with GetLastError() read first. Windows program only.
  static Error fromLastError(const std::string& what);

  explicit operator bool() const noexcept { return detail_ != nullptr; }
  bool failed() const noexcept { return detail_ != nullptr; }

  const std::string& message() const noexcept;
  std::int64_t systemCode() const noexcept { return detail_ ? detail_->systemCode : 0; }

  // Identity, not equality of text: true only for the very same error object.
  bool is(const Error& other) const noexcept { return detail_ && detail_ == other.detail_; }

  // This error's detail as `Detail`, or the detail of the error it wraps;
  // null when neither is one.
  template <class Detail>
  const Detail* as() const noexcept;

  // A new error whose message is `context` + ": " + this error's message,
  // with the same system code; `as` still finds the wrapped detail.
  Error wrap(const std::string& context) const;

 private:
  explicit Error(std::shared_ptr<const ErrorDetail> detail) : detail_(std::move(detail)) {}
  std::shared_ptr<const ErrorDetail> detail_;
};

// The detail of a wrapped error: the longer message, and the detail it wraps.
struct WrappedErrorDetail final : ErrorDetail {
  WrappedErrorDetail(std::string text, std::int64_t code, std::shared_ptr<const ErrorDetail> inner)
      : ErrorDetail(std::move(text), code), wrapped(std::move(inner)) {}
  std::shared_ptr<const ErrorDetail> wrapped;
};

template <class Detail>
const Detail* Error::as() const noexcept {
  for (const ErrorDetail* detail = detail_.get(); detail;) {
    if (auto* found = dynamic_cast<const Detail*>(detail)) return found;
    auto* outer = dynamic_cast<const WrappedErrorDetail*>(detail);
    detail = outer ? outer->wrapped.get() : nullptr;
  }
  return nullptr;
}

}  // namespace pelloquin
