#include <gtest/gtest.h>

#include "window/com_callback.h"
#include "window/com_ptr.h"
#include "window/webview2.h"

namespace pelloquin {
namespace {

class ProcessFailedProbe final
    : public ComObject<webview2::ICoreWebView2ProcessFailedEventHandler> {
 public:
  explicit ProcessFailedProbe(bool* destroyed) : destroyed_(destroyed) {}
  ~ProcessFailedProbe() override { *destroyed_ = true; }
  HRESULT STDMETHODCALLTYPE Invoke(webview2::ICoreWebView2*,
                                   webview2::ICoreWebView2ProcessFailedEventArgs*) override {
    return S_OK;
  }

 private:
  bool* destroyed_;
};

// QueryInterface as a caller in C reaches it: through the vtable, where the
// IID may be a null pointer.
HRESULT queryLikeC(IUnknown* object, const IID* iid, void** out) {
  using QueryFn = HRESULT(STDMETHODCALLTYPE*)(IUnknown*, const IID*, void**);
  auto query = reinterpret_cast<QueryFn>((*reinterpret_cast<void***>(object))[0]);
  return query(object, iid, out);
}

TEST(ComCallback, AnswersOnlyIUnknownAndItsOwnInterface) {
  bool destroyed = false;
  auto* probe = new ProcessFailedProbe(&destroyed);
  void* out = nullptr;

  EXPECT_EQ(probe->QueryInterface(IID_IUnknown, &out), S_OK);
  EXPECT_EQ(out, static_cast<void*>(
                     static_cast<webview2::ICoreWebView2ProcessFailedEventHandler*>(probe)));
  EXPECT_EQ(probe->QueryInterface(webview2::ICoreWebView2ProcessFailedEventHandler::kIid, &out),
            S_OK);

  out = probe;
  EXPECT_EQ(
      probe->QueryInterface(webview2::ICoreWebView2NavigationCompletedEventHandler::kIid, &out),
      E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(probe->QueryInterface(IID_IDispatch, &out), E_NOINTERFACE);

  EXPECT_EQ(queryLikeC(probe, &IID_IUnknown, nullptr), E_INVALIDARG);
  EXPECT_EQ(queryLikeC(probe, nullptr, &out), E_INVALIDARG);

  // Two successful queries added two references to the one it was made with.
  EXPECT_EQ(probe->Release(), 2u);
  EXPECT_EQ(probe->Release(), 1u);
  EXPECT_FALSE(destroyed);
  EXPECT_EQ(probe->Release(), 0u);
  EXPECT_TRUE(destroyed);
}

TEST(ComPtr, ReleasesExactlyTheReferencesItOwns) {
  bool destroyed = false;
  {
    auto owner = com_ptr<webview2::ICoreWebView2ProcessFailedEventHandler>::adopt(
        new ProcessFailedProbe(&destroyed));
    auto copy = owner;
    auto unknown = owner.as<IUnknown>();
    auto refused = owner.as<webview2::ICoreWebView2Settings>();
    EXPECT_TRUE(unknown);
    EXPECT_FALSE(refused);
    copy.reset();
    EXPECT_FALSE(destroyed);
    EXPECT_EQ(owner->AddRef(), 3u);  // owner, unknown and this one
    owner->Release();
  }
  EXPECT_TRUE(destroyed);
}

}  // namespace
}  // namespace pelloquin
