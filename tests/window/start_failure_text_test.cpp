#include "window/start_failure_text.h"

#include <gtest/gtest.h>

namespace pelloquin {
namespace {

// Only an override that led nowhere changes the runtime-required text, and
// then it names that override and its value.
TEST(StartFailureText, AsksForTheRuntimeUnlessAnOverrideLedTheSearchNowhere) {
  RuntimeSearch none;
  EXPECT_EQ(noRuntimeText(none), kRuntimeRequiredText);

  RuntimeSearch policy;
  policy.browserFolder = SearchOverride{"the BrowserExecutableFolder policy", "D:\\Runtime"};
  EXPECT_EQ(noRuntimeText(policy),
            "The BrowserExecutableFolder policy names D:\\Runtime, where there is no Microsoft "
            "Edge WebView2 Runtime that Pelloquin can start. Change it to a runtime\u2019s folder "
            "or remove it, then reopen Pelloquin.");

  RuntimeSearch channels;
  channels.releaseChannels = SearchOverride{"the ReleaseChannels policy", "0,2"};
  EXPECT_EQ(noRuntimeText(channels),
            "The ReleaseChannels policy allows only the release channels \u201c0,2\u201d, and no "
            "Microsoft Edge WebView2 Runtime of those is installed. Remove it or install one of "
            "those channels, then reopen Pelloquin.");
}

TEST(StartFailureText, TellsEachFailureOfAStartApart) {
  const std::string folder = "C:\\Users\\me\\AppData\\Local\\Pelloquin\\WebView2";
  const std::string updating =
      "Microsoft Edge WebView2 Runtime is being updated or repaired. Try again in a minute.";
  struct Case {
    std::uint32_t code;
    std::string text;
  } cases[] = {
      {0x8007139F,
       "Another copy of Pelloquin or another program is using the browser data folder " + folder +
           " with other settings. Close that program or copy, then reopen Pelloquin."},
      {0x80070005, "Pelloquin can\u2019t write to its browser data folder " + folder +
                       ". Make sure your account may write to that folder, then reopen Pelloquin."},
      {0x80070666, updating},
      {0x80070490, updating},
      {0x80004004,
       "The embedded browser didn\u2019t start: Microsoft Edge WebView2 Runtime reported "
       "0x80004004. Reopen Pelloquin, and if this happens again, repair the runtime in Windows "
       "Settings under Apps."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(startFailureText(static_cast<std::int32_t>(c.code), folder), c.text) << c.code;
  }
}

// The load error goes inside the sentence; a folder that an override named
// is named, since repairing the installed runtime would not mend it.
TEST(StartFailureText, PutsTheLoadErrorInsideTheSentenceAndNamesTheOverride) {
  const std::string reason = "could not load D:\\x.dll: it is not a valid Win32 application.\r\n";
  EXPECT_EQ(runtimeNotLoadedText(RuntimeSearch(), reason),
            "Microsoft Edge WebView2 Runtime is installed, but Pelloquin couldn\u2019t load it "
            "(could not load D:\\x.dll: it is not a valid Win32 application). Repair the runtime "
            "in Windows Settings under Apps, then reopen Pelloquin.");

  RuntimeSearch fixed;
  fixed.browserFolder = SearchOverride{"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", "D:\\Runtime"};
  EXPECT_EQ(
      runtimeNotLoadedText(fixed, reason),
      "WEBVIEW2_BROWSER_EXECUTABLE_FOLDER names D:\\Runtime, but Pelloquin couldn\u2019t load "
      "the Microsoft Edge WebView2 Runtime there (could not load D:\\x.dll: it is not a valid "
      "Win32 application). Change it to a working runtime\u2019s folder or remove it, then "
      "reopen Pelloquin.");
}

// The controller's failure says what to do, as the environment's does.
TEST(StartFailureText, ToldARendererThatDidNotStartWhatToDo) {
  EXPECT_EQ(rendererStartFailureText(static_cast<std::int32_t>(0x8007000E)),
            "Microsoft Edge WebView2 Runtime could not start the renderer (0x8007000e). Reopen "
            "Pelloquin, and if this happens again, repair the runtime in Windows Settings under "
            "Apps.");
}

}  // namespace
}  // namespace pelloquin
