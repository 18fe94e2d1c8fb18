// Our WebView2 declarations must put every method we call at the vtable slot
// the runtime uses; a slot off by one calls a different method.
#include <gtest/gtest.h>

#include <cstring>

#include "window/webview2.h"

namespace pelloquin::webview2 {
namespace {

// With the Itanium C++ ABI that mingw-w64 uses, a pointer to a virtual
// member function holds one plus the method's byte offset in the vtable.
template <class Method>
std::ptrdiff_t slotOf(Method method) {
  // Only the first of the two words is read below. A compiler whose member pointers have another
  // layout is stopped here if their size differs, before the numbers could come out wrong.
  static_assert(sizeof(Method) == 2 * sizeof(std::ptrdiff_t));
  std::ptrdiff_t raw = 0;
  std::memcpy(&raw, &method, sizeof raw);
  // For the first method after IUnknown's three, the offset is 3 * 8 = 24 on a 64-bit build, so
  // `raw` is 25 and the result (25 - 1) / 8 = 3.
  return (raw - 1) / static_cast<std::ptrdiff_t>(sizeof(void*));
}

// Slots count from 0 and IUnknown takes 0 to 2, so an interface's own methods begin at 3. The
// number depends on what is declared before the method, including methods the program has no use
// for: they hold the places of those behind them.
TEST(WebView2Declarations, PutEveryMethodWeCallAtItsPublishedSlot) {
  EXPECT_EQ(slotOf(&ICoreWebView2Environment::CreateCoreWebView2Controller), 3);
  EXPECT_EQ(slotOf(&ICoreWebView2Environment10::CreateCoreWebView2ControllerOptions), 20);
  EXPECT_EQ(slotOf(&ICoreWebView2Environment10::CreateCoreWebView2ControllerWithOptions), 21);
  EXPECT_EQ(slotOf(&ICoreWebView2ControllerOptions::put_IsInPrivateModeEnabled), 6);

  EXPECT_EQ(slotOf(&ICoreWebView2Controller::put_IsVisible), 4);
  EXPECT_EQ(slotOf(&ICoreWebView2Controller::put_Bounds), 6);
  EXPECT_EQ(slotOf(&ICoreWebView2Controller::MoveFocus), 12);
  EXPECT_EQ(slotOf(&ICoreWebView2Controller::NotifyParentWindowPositionChanged), 23);
  EXPECT_EQ(slotOf(&ICoreWebView2Controller::Close), 24);
  EXPECT_EQ(slotOf(&ICoreWebView2Controller::get_CoreWebView2), 25);
  // A derived interface goes on counting where its base ends. This slot therefore also fails when
  // the base interface declares one method too many or too few.
  EXPECT_EQ(slotOf(&ICoreWebView2Controller2::put_DefaultBackgroundColor), 27);
  EXPECT_EQ(slotOf(&ICoreWebView2Controller4::put_AllowExternalDrop), 37);

  EXPECT_EQ(slotOf(&ICoreWebView2::get_Settings), 3);
  EXPECT_EQ(slotOf(&ICoreWebView2::Navigate), 5);
  // Each add_ is followed by its remove_, which is why two neighbouring events lie two slots
  // apart, as 15 and 17 or 44 and 46 do.
  EXPECT_EQ(slotOf(&ICoreWebView2::add_NavigationStarting), 7);
  EXPECT_EQ(slotOf(&ICoreWebView2::add_NavigationCompleted), 15);
  EXPECT_EQ(slotOf(&ICoreWebView2::add_FrameNavigationStarting), 17);
  EXPECT_EQ(slotOf(&ICoreWebView2::add_PermissionRequested), 23);
  EXPECT_EQ(slotOf(&ICoreWebView2::add_ProcessFailed), 25);
  EXPECT_EQ(slotOf(&ICoreWebView2::Reload), 31);
  EXPECT_EQ(slotOf(&ICoreWebView2::PostWebMessageAsJson), 32);
  // This is the longest chain checked: one wrong declaration in an interface it derives from moves
  // 105.
  EXPECT_EQ(slotOf(&ICoreWebView2_13::get_Profile), 105);
  EXPECT_EQ(slotOf(&ICoreWebView2Profile2::ClearBrowsingDataAll), 12);
  EXPECT_EQ(slotOf(&ICoreWebView2ClearBrowsingDataCompletedHandler::Invoke), 3);
  EXPECT_EQ(slotOf(&ICoreWebView2::add_NewWindowRequested), 44);
  EXPECT_EQ(slotOf(&ICoreWebView2::add_DocumentTitleChanged), 46);
  EXPECT_EQ(slotOf(&ICoreWebView2::get_DocumentTitle), 48);
  EXPECT_EQ(slotOf(&ICoreWebView2DocumentTitleChangedEventHandler::Invoke), 3);

  // Getter and setter come in pairs from slot 3, so the setters fall on even slots; an odd result
  // would point to a swapped pair.
  EXPECT_EQ(slotOf(&ICoreWebView2Settings::put_IsWebMessageEnabled), 6);
  EXPECT_EQ(slotOf(&ICoreWebView2Settings::put_AreDefaultScriptDialogsEnabled), 8);
  EXPECT_EQ(slotOf(&ICoreWebView2Settings::put_IsStatusBarEnabled), 10);
  EXPECT_EQ(slotOf(&ICoreWebView2Settings::put_AreDevToolsEnabled), 12);
  EXPECT_EQ(slotOf(&ICoreWebView2Settings::put_AreDefaultContextMenusEnabled), 14);
  EXPECT_EQ(slotOf(&ICoreWebView2Settings::put_AreHostObjectsAllowed), 16);
  EXPECT_EQ(slotOf(&ICoreWebView2Settings::put_IsBuiltInErrorPageEnabled), 20);
  EXPECT_EQ(slotOf(&ICoreWebView2Settings3::put_AreBrowserAcceleratorKeysEnabled), 24);

  EXPECT_EQ(slotOf(&ICoreWebView2NavigationStartingEventArgs::get_Uri), 3);
  EXPECT_EQ(slotOf(&ICoreWebView2NavigationStartingEventArgs::put_Cancel), 8);
  EXPECT_EQ(slotOf(&ICoreWebView2NewWindowRequestedEventArgs::put_Handled), 6);
  EXPECT_EQ(slotOf(&ICoreWebView2PermissionRequestedEventArgs::put_State), 7);
  EXPECT_EQ(slotOf(&ICoreWebView2NavigationCompletedEventArgs::get_IsSuccess), 3);
  EXPECT_EQ(slotOf(&ICoreWebView2ProcessFailedEventArgs::get_ProcessFailedKind), 3);

  EXPECT_EQ(slotOf(&ICoreWebView2EnvironmentOptions::get_AdditionalBrowserArguments), 3);
  EXPECT_EQ(slotOf(&ICoreWebView2EnvironmentOptions::put_AllowSingleSignOnUsingOSPrimaryAccount),
            10);
  // Handlers are called in the other direction: the runtime finds our Invoke through this slot.
  EXPECT_EQ(slotOf(&ICoreWebView2NavigationStartingEventHandler::Invoke), 3);
  EXPECT_EQ(slotOf(&ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler::Invoke), 3);
}

}  // namespace
}  // namespace pelloquin::webview2
