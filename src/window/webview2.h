#pragma once
// Our own declarations of the WebView2 COM interfaces that the window calls
// or implements, written from the interfaces' published slot order and IIDs.
// Each interface lists every slot up to the last one we use; slots we never
// call are named `slotN` (N is the absolute vtable index) so the ones we do
// call land where the runtime expects them. Every method is HRESULT __stdcall.
//
// Slots checked for the browser's recovery and its InPrivate controller, each
// against Microsoft's WebView2 reference (interface, base, members, the SDK
// that introduced it) and against bindings generated from Microsoft's
// metadata in Go, C# and AutoHotkey (IID, order of the vtable):
//   ICoreWebView2 {76eceacb-0462-4d94-ac83-423a6793775e}
//     31 Reload()  (after 30 CapturePreview, before 32 PostWebMessageAsJson)
//     32 PostWebMessageAsJson(LPCWSTR), before 33 PostWebMessageAsString; it
//     posts only while the IsWebMessageEnabled setting is TRUE
//   ICoreWebView2Environment10 {ee0eb9df-6f12-46ce-b53f-3f47b9c928e0}, base
//   ICoreWebView2Environment9 {f06f41bf-4b5a-49d8-b9f6-fa16cd29f274} (19
//   CreateContextMenuItem is its last slot)
//     20 CreateCoreWebView2ControllerOptions(ICoreWebView2ControllerOptions**)
//     21 CreateCoreWebView2ControllerWithOptions(HWND, options*, controller-completed handler*)
//     22 CreateCoreWebView2CompositionControllerWithOptions (not used)
//   ICoreWebView2ControllerOptions {12aae616-8ccb-44ec-bcb3-eb1831881635}, base IUnknown
//     3 get_ProfileName(LPWSTR*), 4 put_ProfileName(LPCWSTR),
//     5 get_IsInPrivateModeEnabled(BOOL*), 6 put_IsInPrivateModeEnabled(BOOL)
//   ICoreWebView2_13 {f75f09a8-667e-4983-88d6-c8773f315e84}, base ICoreWebView2_12
//     105 get_Profile(ICoreWebView2Profile**)
//   ICoreWebView2Profile {79110ad3-cd5d-4373-8bc3-c60658f17a5f}, base IUnknown: 3 to 9
//   ICoreWebView2Profile2 {fa740d4b-5eae-4344-a8ad-74be31925397}, base ICoreWebView2Profile
//     10 ClearBrowsingData, 11 ClearBrowsingDataInTimeRange,
//     12 ClearBrowsingDataAll(ICoreWebView2ClearBrowsingDataCompletedHandler*)
//   ICoreWebView2ClearBrowsingDataCompletedHandler {e9710a06-1d1d-49b2-8234-226f35846ae5}
//     3 Invoke(HRESULT errorCode)
//   ICoreWebView2 (the window's title)
//     46 add_DocumentTitleChanged(handler*, EventRegistrationToken*),
//     47 remove_DocumentTitleChanged, 48 get_DocumentTitle(LPWSTR*)  (after
//     44 add_NewWindowRequested and 45 its remove, before 49
//     AddHostObjectToScript); the title is a CoTaskMemAlloc'd string
//   ICoreWebView2DocumentTitleChangedEventHandler {f5f2b923-953e-4042-9f95-f3a118e1afd4}
//     3 Invoke(ICoreWebView2* sender, IUnknown* args)  (args is always null)
// Controller options came with SDK 1.0.1210.39, clearing browsing data only
// with 1.0.1245.22: a runtime without controller options cannot clear its
// history either.
#include <eventtoken.h>
#include <unknwn.h>
#include <windows.h>

#include <cstdint>

namespace pelloquin::webview2 {

enum class MoveFocusReason : std::int32_t { Programmatic = 0, Next = 1, Previous = 2 };
enum class PermissionState : std::int32_t { Default = 0, Allow = 1, Deny = 2 };
enum class PermissionKind : std::int32_t {};
// 0 browser exited, 1 renderer exited, 2 renderer unresponsive; 3 and above
// are frames' renderers, utility, sandbox, GPU, plug-in and unknown processes.
enum class ProcessFailedKind : std::int32_t {
  BrowserProcessExited = 0,
  RenderProcessExited = 1,
  RenderProcessUnresponsive = 2,
  FrameRenderProcessExited = 3,
};

struct Color {
  BYTE a, r, g, b;
};
static_assert(sizeof(Color) == 4);

#define PELLOQUIN_SLOT(n) virtual HRESULT STDMETHODCALLTYPE slot##n() = 0

struct ICoreWebView2;
struct ICoreWebView2Settings;
struct ICoreWebView2Controller;
struct ICoreWebView2Environment;

struct ICoreWebView2NavigationStartingEventArgs : IUnknown {
  static constexpr IID kIid = {
      0x5b495469, 0xe119, 0x438a, {0x9b, 0x18, 0x76, 0x04, 0xf2, 0x5f, 0x2e, 0x49}};
  virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;  // 3
  PELLOQUIN_SLOT(4);
  PELLOQUIN_SLOT(5);
  PELLOQUIN_SLOT(6);
  virtual HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* cancel) = 0;  // 7
  virtual HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) = 0;   // 8
};

struct ICoreWebView2NewWindowRequestedEventArgs : IUnknown {
  static constexpr IID kIid = {
      0x34acb11c, 0xfc37, 0x4418, {0x91, 0x32, 0xf9, 0xc2, 0x1d, 0x1e, 0xaf, 0xb9}};
  virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;                   // 3
  virtual HRESULT STDMETHODCALLTYPE put_NewWindow(ICoreWebView2* window) = 0;   // 4
  virtual HRESULT STDMETHODCALLTYPE get_NewWindow(ICoreWebView2** window) = 0;  // 5
  virtual HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) = 0;              // 6
  virtual HRESULT STDMETHODCALLTYPE get_Handled(BOOL* handled) = 0;             // 7
};

struct ICoreWebView2PermissionRequestedEventArgs : IUnknown {
  static constexpr IID kIid = {
      0x973ae2ef, 0xff18, 0x4894, {0x8f, 0xb2, 0x3c, 0x75, 0x8f, 0x04, 0x68, 0x10}};
  virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;                      // 3
  virtual HRESULT STDMETHODCALLTYPE get_PermissionKind(PermissionKind* kind) = 0;  // 4
  virtual HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* initiated) = 0;      // 5
  virtual HRESULT STDMETHODCALLTYPE get_State(PermissionState* state) = 0;         // 6
  virtual HRESULT STDMETHODCALLTYPE put_State(PermissionState state) = 0;          // 7
};

struct ICoreWebView2NavigationCompletedEventArgs : IUnknown {
  static constexpr IID kIid = {
      0x30d68b7d, 0x20d9, 0x4752, {0xa9, 0xca, 0xec, 0x84, 0x48, 0xfb, 0xb5, 0xc1}};
  virtual HRESULT STDMETHODCALLTYPE get_IsSuccess(BOOL* success) = 0;  // 3
};

struct ICoreWebView2ProcessFailedEventArgs : IUnknown {
  static constexpr IID kIid = {
      0x8155a9a4, 0x1474, 0x4a86, {0x8c, 0xae, 0x15, 0x1b, 0x0f, 0xa6, 0xb8, 0xca}};
  virtual HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(ProcessFailedKind* kind) = 0;  // 3
};

// The handlers the window implements; each has Invoke at slot 3.
struct ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler : IUnknown {
  static constexpr IID kIid = {
      0x4e8a3389, 0xc9d8, 0x4bd2, {0xb6, 0xb5, 0x12, 0x4f, 0xee, 0x6c, 0xc1, 0x4d}};
  virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT errorCode,
                                           ICoreWebView2Environment* environment) = 0;
};

struct ICoreWebView2CreateCoreWebView2ControllerCompletedHandler : IUnknown {
  static constexpr IID kIid = {
      0x6c4819f3, 0xc9b7, 0x4260, {0x81, 0x27, 0xc9, 0xf5, 0xbd, 0xe7, 0xf6, 0x8c}};
  virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT errorCode,
                                           ICoreWebView2Controller* controller) = 0;
};

struct ICoreWebView2NavigationStartingEventHandler : IUnknown {
  static constexpr IID kIid = {
      0x9adbe429, 0xf36d, 0x432b, {0x9d, 0xdc, 0xf8, 0x88, 0x1f, 0xbd, 0x76, 0xe3}};
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender,
                                           ICoreWebView2NavigationStartingEventArgs* args) = 0;
};

struct ICoreWebView2NavigationCompletedEventHandler : IUnknown {
  static constexpr IID kIid = {
      0xd33a35bf, 0x1c49, 0x4f98, {0x93, 0xab, 0x00, 0x6e, 0x05, 0x33, 0xfe, 0x1c}};
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender,
                                           ICoreWebView2NavigationCompletedEventArgs* args) = 0;
};

struct ICoreWebView2NewWindowRequestedEventHandler : IUnknown {
  static constexpr IID kIid = {
      0xd4c185fe, 0xc81c, 0x4989, {0x97, 0xaf, 0x2d, 0x3f, 0xa7, 0xab, 0x56, 0x51}};
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender,
                                           ICoreWebView2NewWindowRequestedEventArgs* args) = 0;
};

struct ICoreWebView2PermissionRequestedEventHandler : IUnknown {
  static constexpr IID kIid = {
      0x15e1c6a3, 0xc72a, 0x4df3, {0x91, 0xd7, 0xd0, 0x97, 0xfb, 0xec, 0x6b, 0xfd}};
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender,
                                           ICoreWebView2PermissionRequestedEventArgs* args) = 0;
};

// No event arguments: the view's get_DocumentTitle gives the new title.
struct ICoreWebView2DocumentTitleChangedEventHandler : IUnknown {
  static constexpr IID kIid = {
      0xf5f2b923, 0x953e, 0x4042, {0x9f, 0x95, 0xf3, 0xa1, 0x18, 0xe1, 0xaf, 0xd4}};
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender, IUnknown* args) = 0;
};

struct ICoreWebView2ProcessFailedEventHandler : IUnknown {
  static constexpr IID kIid = {
      0x79e0aea4, 0x990b, 0x42d9, {0xaa, 0x1d, 0x0f, 0xcc, 0x2e, 0x5b, 0xc7, 0xf1}};
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender,
                                           ICoreWebView2ProcessFailedEventArgs* args) = 0;
};

struct ICoreWebView2Settings : IUnknown {
  static constexpr IID kIid = {
      0xe562e4f0, 0xd7fa, 0x43ac, {0x8d, 0x71, 0xc0, 0x51, 0x50, 0x49, 0x9f, 0x00}};
  virtual HRESULT STDMETHODCALLTYPE get_IsScriptEnabled(BOOL* value) = 0;                 // 3
  virtual HRESULT STDMETHODCALLTYPE put_IsScriptEnabled(BOOL value) = 0;                  // 4
  virtual HRESULT STDMETHODCALLTYPE get_IsWebMessageEnabled(BOOL* value) = 0;             // 5
  virtual HRESULT STDMETHODCALLTYPE put_IsWebMessageEnabled(BOOL value) = 0;              // 6
  virtual HRESULT STDMETHODCALLTYPE get_AreDefaultScriptDialogsEnabled(BOOL* value) = 0;  // 7
  virtual HRESULT STDMETHODCALLTYPE put_AreDefaultScriptDialogsEnabled(BOOL value) = 0;   // 8
  virtual HRESULT STDMETHODCALLTYPE get_IsStatusBarEnabled(BOOL* value) = 0;              // 9
  virtual HRESULT STDMETHODCALLTYPE put_IsStatusBarEnabled(BOOL value) = 0;               // 10
  virtual HRESULT STDMETHODCALLTYPE get_AreDevToolsEnabled(BOOL* value) = 0;              // 11
  virtual HRESULT STDMETHODCALLTYPE put_AreDevToolsEnabled(BOOL value) = 0;               // 12
  virtual HRESULT STDMETHODCALLTYPE get_AreDefaultContextMenusEnabled(BOOL* value) = 0;   // 13
  virtual HRESULT STDMETHODCALLTYPE put_AreDefaultContextMenusEnabled(BOOL value) = 0;    // 14
  virtual HRESULT STDMETHODCALLTYPE get_AreHostObjectsAllowed(BOOL* value) = 0;           // 15
  virtual HRESULT STDMETHODCALLTYPE put_AreHostObjectsAllowed(BOOL value) = 0;            // 16
  virtual HRESULT STDMETHODCALLTYPE get_IsZoomControlEnabled(BOOL* value) = 0;            // 17
  virtual HRESULT STDMETHODCALLTYPE put_IsZoomControlEnabled(BOOL value) = 0;             // 18
  virtual HRESULT STDMETHODCALLTYPE get_IsBuiltInErrorPageEnabled(BOOL* value) = 0;       // 19
  virtual HRESULT STDMETHODCALLTYPE put_IsBuiltInErrorPageEnabled(BOOL value) = 0;        // 20
};

struct ICoreWebView2Settings2 : ICoreWebView2Settings {
  static constexpr IID kIid = {
      0xee9a0f68, 0xf46c, 0x4e32, {0xac, 0x23, 0xef, 0x8c, 0xac, 0x22, 0x4d, 0x2a}};
  virtual HRESULT STDMETHODCALLTYPE get_UserAgent(LPWSTR* value) = 0;  // 21
  virtual HRESULT STDMETHODCALLTYPE put_UserAgent(LPCWSTR value) = 0;  // 22
};

struct ICoreWebView2Settings3 : ICoreWebView2Settings2 {
  static constexpr IID kIid = {
      0xfdb5ab74, 0xaf33, 0x4854, {0x84, 0xf0, 0x0a, 0x63, 0x1d, 0xeb, 0x5e, 0xba}};
  virtual HRESULT STDMETHODCALLTYPE get_AreBrowserAcceleratorKeysEnabled(BOOL* value) = 0;  // 23
  virtual HRESULT STDMETHODCALLTYPE put_AreBrowserAcceleratorKeysEnabled(BOOL value) = 0;   // 24
};

struct ICoreWebView2 : IUnknown {
  static constexpr IID kIid = {
      0x76eceacb, 0x0462, 0x4d94, {0xac, 0x83, 0x42, 0x3a, 0x67, 0x93, 0x77, 0x5e}};
  virtual HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) = 0;  // 3
  PELLOQUIN_SLOT(4);
  virtual HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) = 0;  // 5
  PELLOQUIN_SLOT(6);
  virtual HRESULT STDMETHODCALLTYPE
  add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler* handler,
                         EventRegistrationToken* token) = 0;  // 7
  PELLOQUIN_SLOT(8);
  PELLOQUIN_SLOT(9);
  PELLOQUIN_SLOT(10);
  PELLOQUIN_SLOT(11);
  PELLOQUIN_SLOT(12);
  PELLOQUIN_SLOT(13);
  PELLOQUIN_SLOT(14);
  virtual HRESULT STDMETHODCALLTYPE
  add_NavigationCompleted(ICoreWebView2NavigationCompletedEventHandler* handler,
                          EventRegistrationToken* token) = 0;  // 15
  PELLOQUIN_SLOT(16);
  virtual HRESULT STDMETHODCALLTYPE
  add_FrameNavigationStarting(ICoreWebView2NavigationStartingEventHandler* handler,
                              EventRegistrationToken* token) = 0;  // 17
  PELLOQUIN_SLOT(18);
  PELLOQUIN_SLOT(19);
  PELLOQUIN_SLOT(20);
  PELLOQUIN_SLOT(21);
  PELLOQUIN_SLOT(22);
  virtual HRESULT STDMETHODCALLTYPE
  add_PermissionRequested(ICoreWebView2PermissionRequestedEventHandler* handler,
                          EventRegistrationToken* token) = 0;  // 23
  PELLOQUIN_SLOT(24);
  virtual HRESULT STDMETHODCALLTYPE
  add_ProcessFailed(ICoreWebView2ProcessFailedEventHandler* handler,
                    EventRegistrationToken* token) = 0;  // 25
  PELLOQUIN_SLOT(26);
  PELLOQUIN_SLOT(27);
  PELLOQUIN_SLOT(28);
  PELLOQUIN_SLOT(29);
  PELLOQUIN_SLOT(30);
  virtual HRESULT STDMETHODCALLTYPE Reload() = 0;                            // 31
  virtual HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR json) = 0;  // 32
  PELLOQUIN_SLOT(33);
  PELLOQUIN_SLOT(34);
  PELLOQUIN_SLOT(35);
  PELLOQUIN_SLOT(36);
  PELLOQUIN_SLOT(37);
  PELLOQUIN_SLOT(38);
  PELLOQUIN_SLOT(39);
  PELLOQUIN_SLOT(40);
  PELLOQUIN_SLOT(41);
  PELLOQUIN_SLOT(42);
  PELLOQUIN_SLOT(43);
  virtual HRESULT STDMETHODCALLTYPE
  add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler* handler,
                         EventRegistrationToken* token) = 0;  // 44
  PELLOQUIN_SLOT(45);
  virtual HRESULT STDMETHODCALLTYPE
  add_DocumentTitleChanged(ICoreWebView2DocumentTitleChangedEventHandler* handler,
                           EventRegistrationToken* token) = 0;  // 46
  PELLOQUIN_SLOT(47);
  virtual HRESULT STDMETHODCALLTYPE get_DocumentTitle(LPWSTR* title) = 0;  // 48
};

struct ICoreWebView2ClearBrowsingDataCompletedHandler : IUnknown {
  static constexpr IID kIid = {
      0xe9710a06, 0x1d1d, 0x49b2, {0x82, 0x34, 0x22, 0x6f, 0x35, 0x84, 0x6a, 0xe5}};
  virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT errorCode) = 0;  // 3
};

struct ICoreWebView2Profile : IUnknown {
  static constexpr IID kIid = {
      0x79110ad3, 0xcd5d, 0x4373, {0x8b, 0xc3, 0xc6, 0x06, 0x58, 0xf1, 0x7a, 0x5f}};
  PELLOQUIN_SLOT(3);
  PELLOQUIN_SLOT(4);
  PELLOQUIN_SLOT(5);
  PELLOQUIN_SLOT(6);
  PELLOQUIN_SLOT(7);
  PELLOQUIN_SLOT(8);
  PELLOQUIN_SLOT(9);
};

struct ICoreWebView2Profile2 : ICoreWebView2Profile {
  static constexpr IID kIid = {
      0xfa740d4b, 0x5eae, 0x4344, {0xa8, 0xad, 0x74, 0xbe, 0x31, 0x92, 0x53, 0x97}};
  PELLOQUIN_SLOT(10);
  PELLOQUIN_SLOT(11);
  virtual HRESULT STDMETHODCALLTYPE
  ClearBrowsingDataAll(ICoreWebView2ClearBrowsingDataCompletedHandler* handler) = 0;  // 12
};

// ICoreWebView2 ends at slot 60; versions 2 to 12 add slots up to 104.
struct ICoreWebView2_13 : ICoreWebView2 {
  static constexpr IID kIid = {
      0xf75f09a8, 0x667e, 0x4983, {0x88, 0xd6, 0xc8, 0x77, 0x3f, 0x31, 0x5e, 0x84}};
  PELLOQUIN_SLOT(49);
  PELLOQUIN_SLOT(50);
  PELLOQUIN_SLOT(51);
  PELLOQUIN_SLOT(52);
  PELLOQUIN_SLOT(53);
  PELLOQUIN_SLOT(54);
  PELLOQUIN_SLOT(55);
  PELLOQUIN_SLOT(56);
  PELLOQUIN_SLOT(57);
  PELLOQUIN_SLOT(58);
  PELLOQUIN_SLOT(59);
  PELLOQUIN_SLOT(60);
  PELLOQUIN_SLOT(61);
  PELLOQUIN_SLOT(62);
  PELLOQUIN_SLOT(63);
  PELLOQUIN_SLOT(64);
  PELLOQUIN_SLOT(65);
  PELLOQUIN_SLOT(66);
  PELLOQUIN_SLOT(67);
  PELLOQUIN_SLOT(68);
  PELLOQUIN_SLOT(69);
  PELLOQUIN_SLOT(70);
  PELLOQUIN_SLOT(71);
  PELLOQUIN_SLOT(72);
  PELLOQUIN_SLOT(73);
  PELLOQUIN_SLOT(74);
  PELLOQUIN_SLOT(75);
  PELLOQUIN_SLOT(76);
  PELLOQUIN_SLOT(77);
  PELLOQUIN_SLOT(78);
  PELLOQUIN_SLOT(79);
  PELLOQUIN_SLOT(80);
  PELLOQUIN_SLOT(81);
  PELLOQUIN_SLOT(82);
  PELLOQUIN_SLOT(83);
  PELLOQUIN_SLOT(84);
  PELLOQUIN_SLOT(85);
  PELLOQUIN_SLOT(86);
  PELLOQUIN_SLOT(87);
  PELLOQUIN_SLOT(88);
  PELLOQUIN_SLOT(89);
  PELLOQUIN_SLOT(90);
  PELLOQUIN_SLOT(91);
  PELLOQUIN_SLOT(92);
  PELLOQUIN_SLOT(93);
  PELLOQUIN_SLOT(94);
  PELLOQUIN_SLOT(95);
  PELLOQUIN_SLOT(96);
  PELLOQUIN_SLOT(97);
  PELLOQUIN_SLOT(98);
  PELLOQUIN_SLOT(99);
  PELLOQUIN_SLOT(100);
  PELLOQUIN_SLOT(101);
  PELLOQUIN_SLOT(102);
  PELLOQUIN_SLOT(103);
  PELLOQUIN_SLOT(104);
  virtual HRESULT STDMETHODCALLTYPE get_Profile(ICoreWebView2Profile** profile) = 0;  // 105
};

struct ICoreWebView2Controller : IUnknown {
  static constexpr IID kIid = {
      0x4d00c0d1, 0x9434, 0x4eb6, {0x80, 0x78, 0x86, 0x97, 0xa5, 0x60, 0x33, 0x4f}};
  virtual HRESULT STDMETHODCALLTYPE get_IsVisible(BOOL* visible) = 0;  // 3
  virtual HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL visible) = 0;   // 4
  virtual HRESULT STDMETHODCALLTYPE get_Bounds(RECT* bounds) = 0;      // 5
  virtual HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) = 0;       // 6
  PELLOQUIN_SLOT(7);
  PELLOQUIN_SLOT(8);
  PELLOQUIN_SLOT(9);
  PELLOQUIN_SLOT(10);
  PELLOQUIN_SLOT(11);
  virtual HRESULT STDMETHODCALLTYPE MoveFocus(MoveFocusReason reason) = 0;  // 12
  PELLOQUIN_SLOT(13);
  PELLOQUIN_SLOT(14);
  PELLOQUIN_SLOT(15);
  PELLOQUIN_SLOT(16);
  PELLOQUIN_SLOT(17);
  PELLOQUIN_SLOT(18);
  PELLOQUIN_SLOT(19);
  PELLOQUIN_SLOT(20);
  PELLOQUIN_SLOT(21);
  PELLOQUIN_SLOT(22);
  virtual HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() = 0;     // 23
  virtual HRESULT STDMETHODCALLTYPE Close() = 0;                                 // 24
  virtual HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** view) = 0;  // 25
};

struct ICoreWebView2Controller2 : ICoreWebView2Controller {
  static constexpr IID kIid = {
      0xc979903e, 0xd4ca, 0x4228, {0x92, 0xeb, 0x47, 0xee, 0x3f, 0xa9, 0x6e, 0xab}};
  virtual HRESULT STDMETHODCALLTYPE get_DefaultBackgroundColor(Color* color) = 0;  // 26
  virtual HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(Color color) = 0;   // 27
};

struct ICoreWebView2Controller3 : ICoreWebView2Controller2 {
  static constexpr IID kIid = {
      0xf9614724, 0x5d2b, 0x41dc, {0xae, 0xf7, 0x73, 0xd6, 0x2b, 0x51, 0x54, 0x3b}};
  PELLOQUIN_SLOT(28);
  PELLOQUIN_SLOT(29);
  PELLOQUIN_SLOT(30);
  PELLOQUIN_SLOT(31);
  PELLOQUIN_SLOT(32);
  PELLOQUIN_SLOT(33);
  PELLOQUIN_SLOT(34);
  PELLOQUIN_SLOT(35);
};

struct ICoreWebView2Controller4 : ICoreWebView2Controller3 {
  static constexpr IID kIid = {
      0x97d418d5, 0xa426, 0x4e49, {0xa1, 0x51, 0xe1, 0xa1, 0x0f, 0x32, 0x7d, 0x9e}};
  virtual HRESULT STDMETHODCALLTYPE get_AllowExternalDrop(BOOL* allow) = 0;  // 36
  virtual HRESULT STDMETHODCALLTYPE put_AllowExternalDrop(BOOL allow) = 0;   // 37
};

struct ICoreWebView2Environment : IUnknown {
  static constexpr IID kIid = {
      0xb96d755e, 0x0319, 0x4e92, {0xa2, 0x96, 0x23, 0x43, 0x6f, 0x46, 0xa1, 0xfc}};
  virtual HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) = 0;  // 3
};

// Options for one controller, made by the environment (ICoreWebView2Environment10).
struct ICoreWebView2ControllerOptions : IUnknown {
  static constexpr IID kIid = {
      0x12aae616, 0x8ccb, 0x44ec, {0xbc, 0xb3, 0xeb, 0x18, 0x31, 0x88, 0x16, 0x35}};
  virtual HRESULT STDMETHODCALLTYPE get_ProfileName(LPWSTR* value) = 0;           // 3
  virtual HRESULT STDMETHODCALLTYPE put_ProfileName(LPCWSTR value) = 0;           // 4
  virtual HRESULT STDMETHODCALLTYPE get_IsInPrivateModeEnabled(BOOL* value) = 0;  // 5
  virtual HRESULT STDMETHODCALLTYPE put_IsInPrivateModeEnabled(BOOL value) = 0;   // 6
};

// Environments 2 to 9 add slots 4 to 19, none of which we call.
struct ICoreWebView2Environment10 : ICoreWebView2Environment {
  static constexpr IID kIid = {
      0xee0eb9df, 0x6f12, 0x46ce, {0xb5, 0x3f, 0x3f, 0x47, 0xb9, 0xc9, 0x28, 0xe0}};
  PELLOQUIN_SLOT(4);
  PELLOQUIN_SLOT(5);
  PELLOQUIN_SLOT(6);
  PELLOQUIN_SLOT(7);
  PELLOQUIN_SLOT(8);
  PELLOQUIN_SLOT(9);
  PELLOQUIN_SLOT(10);
  PELLOQUIN_SLOT(11);
  PELLOQUIN_SLOT(12);
  PELLOQUIN_SLOT(13);
  PELLOQUIN_SLOT(14);
  PELLOQUIN_SLOT(15);
  PELLOQUIN_SLOT(16);
  PELLOQUIN_SLOT(17);
  PELLOQUIN_SLOT(18);
  PELLOQUIN_SLOT(19);
  virtual HRESULT STDMETHODCALLTYPE
  CreateCoreWebView2ControllerOptions(ICoreWebView2ControllerOptions** options) = 0;  // 20
  virtual HRESULT STDMETHODCALLTYPE CreateCoreWebView2ControllerWithOptions(
      HWND parent, ICoreWebView2ControllerOptions* options,
      ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) = 0;  // 21
};

// Implemented by us and handed to the loader: the runtime reads the extra
// browser arguments from it. Getters hand out CoTaskMemAlloc'd strings.
struct ICoreWebView2EnvironmentOptions : IUnknown {
  static constexpr IID kIid = {
      0x2fde08a8, 0x1e9a, 0x4766, {0x8c, 0x05, 0x95, 0xa9, 0xce, 0xb9, 0xd1, 0xc5}};
  virtual HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) = 0;      // 3
  virtual HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR value) = 0;      // 4
  virtual HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) = 0;                        // 5
  virtual HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR value) = 0;                        // 6
  virtual HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) = 0;  // 7
  virtual HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR value) = 0;  // 8
  virtual HRESULT STDMETHODCALLTYPE
  get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) = 0;  // 9
  virtual HRESULT STDMETHODCALLTYPE
  put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL allow) = 0;  // 10
};

#undef PELLOQUIN_SLOT

}  // namespace pelloquin::webview2
