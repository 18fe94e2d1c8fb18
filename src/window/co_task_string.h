#pragma once
// A string the runtime handed out with CoTaskMemAlloc, freed when it goes.
#include <windows.h>

#include <utility>

#include "window/window_api.h"

namespace pelloquin {

class CoTaskString {
 public:
  explicit CoTaskString(const WindowApi& api) : api_(api) {}
  CoTaskString(const CoTaskString&) = delete;
  CoTaskString& operator=(const CoTaskString&) = delete;
  ~CoTaskString() {
    if (text_) api_.CoTaskMemFree(text_);
  }
  LPWSTR* put() { return &text_; }
  const wchar_t* get() const { return text_; }

 private:
  const WindowApi& api_;
  LPWSTR text_ = nullptr;
};

}  // namespace pelloquin
