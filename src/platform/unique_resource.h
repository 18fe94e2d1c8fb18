#pragma once
// One owner for every kind of system resource: `UniqueResource<Traits>` holds
// one value, releases it once when dropped or reset, moves but never copies.
// A traits type names the value's type, its empty value, when a value counts
// as held, and how it is released. The Windows kinds are in
// win32/unique_resource.h.
#include <utility>

namespace pelloquin {

template <class Traits>
class UniqueResource {
 public:
  using Value = typename Traits::Value;

  UniqueResource() = default;
  explicit UniqueResource(Value value) : value_(Traits::held(value) ? value : Traits::empty()) {}
  UniqueResource(UniqueResource&& other) noexcept : value_(other.release()) {}
  UniqueResource& operator=(UniqueResource&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  UniqueResource(const UniqueResource&) = delete;
  UniqueResource& operator=(const UniqueResource&) = delete;
  ~UniqueResource() { reset(); }

  Value get() const { return value_; }
  // For functions that hand out the resource through a pointer: whatever
  // was held is released first.
  Value* put() {
    reset();
    return &value_;
  }
  Value release() { return std::exchange(value_, Traits::empty()); }
  void reset(Value value = Traits::empty()) {
    Value old = std::exchange(value_, Traits::held(value) ? value : Traits::empty());
    if (Traits::held(old)) Traits::release(old);
  }
  explicit operator bool() const { return Traits::held(value_); }

 private:
  Value value_ = Traits::empty();
};

}  // namespace pelloquin
