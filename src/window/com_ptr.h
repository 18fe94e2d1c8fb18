#pragma once
// An owning COM pointer: holds one reference and releases it when it goes.
#include <unknwn.h>

#include <type_traits>
#include <utility>

namespace pelloquin {

// The IID of an interface: IUnknown's own, or the `kIid` of our declarations.
template <class T>
const IID& iidOf() {
  if constexpr (std::is_same_v<T, IUnknown>) {
    return IID_IUnknown;
  } else {
    return T::kIid;
  }
}

template <class T>
class com_ptr {
 public:
  com_ptr() = default;
  com_ptr(const com_ptr& other) : raw_(other.raw_) {
    if (raw_) raw_->AddRef();
  }
  com_ptr(com_ptr&& other) noexcept : raw_(std::exchange(other.raw_, nullptr)) {}
  com_ptr& operator=(com_ptr other) noexcept {
    std::swap(raw_, other.raw_);
    return *this;
  }
  ~com_ptr() { reset(); }

  // Takes over a reference the caller already owns (an out parameter's).
  static com_ptr adopt(T* raw) {
    com_ptr p;
    p.raw_ = raw;
    return p;
  }
  // Adds a reference of its own to a pointer someone else owns.
  static com_ptr retain(T* raw) {
    if (raw) raw->AddRef();
    return adopt(raw);
  }

  void reset() {
    if (T* old = std::exchange(raw_, nullptr)) old->Release();
  }
  // For out parameters: drops what is held and hands out the slot.
  T** put() {
    reset();
    return &raw_;
  }

  // The interface `U` of the same object, or empty where it is not offered.
  template <class U>
  com_ptr<U> as() const {
    com_ptr<U> other;
    if (raw_) {
      void* out = nullptr;
      if (SUCCEEDED(raw_->QueryInterface(iidOf<U>(), &out)))
        other = com_ptr<U>::adopt(static_cast<U*>(out));
    }
    return other;
  }

  T* get() const { return raw_; }
  T* operator->() const { return raw_; }
  explicit operator bool() const { return raw_ != nullptr; }

 private:
  T* raw_ = nullptr;
};

}  // namespace pelloquin
