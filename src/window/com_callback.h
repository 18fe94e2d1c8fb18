#pragma once
// The base of every COM object the window hands to WebView2: an atomic
// reference count, and QueryInterface that answers IUnknown and the one
// interface it implements (E_INVALIDARG for a null IID or out pointer,
// E_NOINTERFACE for anything else).
//
// A window callback starts with one reference, which belongs to the window's
// list of callbacks. Closing it detaches it from the window, so an Invoke the
// runtime still makes afterwards does nothing, and drops that reference.
#include <unknwn.h>

#include <atomic>
#include <utility>

namespace pelloquin {

template <class Interface>
class ComObject : public Interface {
 public:
  ComObject() = default;
  ComObject(const ComObject&) = delete;
  ComObject& operator=(const ComObject&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    // A caller in C may pass a null IID; read the address through a volatile
    // so the check is not optimised away as "a reference is never null".
    const IID* volatile iidAddress = &iid;
    if (!out || !iidAddress) return E_INVALIDARG;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, Interface::kIid)) {
      *out = static_cast<Interface*>(this);
      this->AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

 protected:
  virtual ~ComObject() = default;

 private:
  std::atomic<ULONG> references_{1};
};

class NativeWindow;

// What the window's list of callbacks holds: something it can close.
class WindowCallback {
 public:
  virtual void close() = 0;

 protected:
  ~WindowCallback() = default;
};

template <class Interface>
class Callback : public ComObject<Interface>, public WindowCallback {
 public:
  explicit Callback(NativeWindow* window) : window_(window) {}
  void close() override {
    window_ = nullptr;
    this->Release();
  }
  Interface* com() { return this; }

 protected:
  NativeWindow* window() const { return window_; }

 private:
  NativeWindow* window_;
};

// Owns the list's reference of one callback and closes it when it goes.
class CallbackRef {
 public:
  explicit CallbackRef(WindowCallback* callback) : callback_(callback) {}
  CallbackRef(CallbackRef&& other) noexcept : callback_(std::exchange(other.callback_, nullptr)) {}
  CallbackRef& operator=(CallbackRef&& other) noexcept {
    std::swap(callback_, other.callback_);
    return *this;
  }
  CallbackRef(const CallbackRef&) = delete;
  CallbackRef& operator=(const CallbackRef&) = delete;
  ~CallbackRef() { close(); }
  void close() {
    if (WindowCallback* c = std::exchange(callback_, nullptr)) c->close();
  }

 private:
  WindowCallback* callback_;
};

}  // namespace pelloquin
