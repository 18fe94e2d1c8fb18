#pragma once
// The window's callback objects: one small class per WebView2 handler
// interface, each of whose Invoke passes the call on to one method of the
// window while it is attached, and does nothing once it has been closed.
#include "window/com_callback.h"
#include "window/native_window.h"
#include "window/webview2.h"

namespace pelloquin {

template <class Interface, class Created, HRESULT (NativeWindow::*Completed)(HRESULT, Created*)>
class CompletionCallback final : public Callback<Interface> {
 public:
  using Callback<Interface>::Callback;
  HRESULT STDMETHODCALLTYPE Invoke(HRESULT errorCode, Created* created) override {
    NativeWindow* window = this->window();
    if (!window) return S_OK;
    try {
      return (window->*Completed)(errorCode, created);
    } catch (...) {
      return E_UNEXPECTED;
    }
  }
};

template <class Interface, HRESULT (NativeWindow::*Completed)(HRESULT)>
class ResultCallback final : public Callback<Interface> {
 public:
  using Callback<Interface>::Callback;
  HRESULT STDMETHODCALLTYPE Invoke(HRESULT errorCode) override {
    NativeWindow* window = this->window();
    if (!window) return S_OK;
    try {
      return (window->*Completed)(errorCode);
    } catch (...) {
      return E_UNEXPECTED;
    }
  }
};

template <class Interface, class Args, HRESULT (NativeWindow::*Handle)(Args*)>
class EventCallback final : public Callback<Interface> {
 public:
  using Callback<Interface>::Callback;
  HRESULT STDMETHODCALLTYPE Invoke(webview2::ICoreWebView2* /*sender*/, Args* args) override {
    NativeWindow* window = this->window();
    if (!window) return S_OK;
    try {
      return (window->*Handle)(args);
    } catch (...) {
      return E_UNEXPECTED;
    }
  }
};

using EnvironmentHandler =
    CompletionCallback<webview2::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
                       webview2::ICoreWebView2Environment, &NativeWindow::environmentCompleted>;
using ControllerHandler =
    CompletionCallback<webview2::ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
                       webview2::ICoreWebView2Controller, &NativeWindow::controllerFinished>;
using ClearedHandler = ResultCallback<webview2::ICoreWebView2ClearBrowsingDataCompletedHandler,
                                      &NativeWindow::browsingDataCleared>;
using NavigationHandler = EventCallback<webview2::ICoreWebView2NavigationStartingEventHandler,
                                        webview2::ICoreWebView2NavigationStartingEventArgs,
                                        &NativeWindow::navigationStarting>;
using FrameNavigationHandler = EventCallback<webview2::ICoreWebView2NavigationStartingEventHandler,
                                             webview2::ICoreWebView2NavigationStartingEventArgs,
                                             &NativeWindow::frameNavigationStarting>;
using TitleHandler = EventCallback<webview2::ICoreWebView2DocumentTitleChangedEventHandler,
                                   IUnknown, &NativeWindow::documentTitleChanged>;
using PopupHandler =
    EventCallback<webview2::ICoreWebView2NewWindowRequestedEventHandler,
                  webview2::ICoreWebView2NewWindowRequestedEventArgs, &NativeWindow::closePopup>;
using PermissionHandler = EventCallback<webview2::ICoreWebView2PermissionRequestedEventHandler,
                                        webview2::ICoreWebView2PermissionRequestedEventArgs,
                                        &NativeWindow::denyPermission>;
using FinishedHandler = EventCallback<webview2::ICoreWebView2NavigationCompletedEventHandler,
                                      webview2::ICoreWebView2NavigationCompletedEventArgs,
                                      &NativeWindow::navigationFinished>;
using FailedHandler =
    EventCallback<webview2::ICoreWebView2ProcessFailedEventHandler,
                  webview2::ICoreWebView2ProcessFailedEventArgs, &NativeWindow::processFailed>;

}  // namespace pelloquin
