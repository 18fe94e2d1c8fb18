#include "window/start_failure_text.h"

#include "window/hresult_text.h"
#include "window/transient_start_failure.h"

namespace pelloquin {
namespace {

// HRESULT_FROM_WIN32(ERROR_INVALID_STATE): a browser of the same user data
// folder already runs with other options. E_ACCESSDENIED: the folder cannot
// be written.
constexpr std::uint32_t kFolderHeldWithOtherOptions = 0x8007139F;
constexpr std::uint32_t kAccessDenied = 0x80070005;

constexpr char kReopenOrRepair[] =
    ". Reopen Pelloquin, and if this happens again, repair the runtime in Windows Settings under "
    "Apps.";

std::string capitalised(std::string text) {
  if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 32);
  return text;
}

std::string withoutFullStop(std::string text) {
  while (!text.empty() &&
         (text.back() == '.' || text.back() == ' ' || text.back() == '\r' || text.back() == '\n'))
    text.pop_back();
  return text;
}

}  // namespace

std::string noRuntimeText(const RuntimeSearch& search) {
  if (search.browserFolder) {
    return capitalised(search.browserFolder->source) + " names " + search.browserFolder->value +
           ", where there is no Microsoft Edge WebView2 Runtime that Pelloquin can start. Change "
           "it to a runtime\u2019s folder or remove it, then reopen Pelloquin.";
  }
  if (search.releaseChannels) {
    return capitalised(search.releaseChannels->source) +
           " allows only the release channels \u201c" + search.releaseChannels->value +
           "\u201d, and no Microsoft Edge WebView2 Runtime of those is installed. Remove it or "
           "install one of those channels, then reopen Pelloquin.";
  }
  return kRuntimeRequiredText;
}

std::string runtimeNotLoadedText(const RuntimeSearch& search, const std::string& reason) {
  if (search.browserFolder) {
    return capitalised(search.browserFolder->source) + " names " + search.browserFolder->value +
           ", but Pelloquin couldn\u2019t load the Microsoft Edge WebView2 Runtime there (" +
           withoutFullStop(reason) +
           "). Change it to a working runtime\u2019s folder or remove it, then reopen Pelloquin.";
  }
  return "Microsoft Edge WebView2 Runtime is installed, but Pelloquin couldn\u2019t load it (" +
         withoutFullStop(reason) +
         "). Repair the runtime in Windows Settings under Apps, then reopen Pelloquin.";
}

std::string startFailureText(std::int32_t hresult, const std::string& userDataFolder) {
  const auto code = static_cast<std::uint32_t>(hresult);
  if (code == kFolderHeldWithOtherOptions) {
    return "Another copy of Pelloquin or another program is using the browser data folder " +
           userDataFolder +
           " with other settings. Close that program or copy, then reopen Pelloquin.";
  }
  if (code == kAccessDenied) {
    return "Pelloquin can\u2019t write to its browser data folder " + userDataFolder +
           ". Make sure your account may write to that folder, then reopen Pelloquin.";
  }
  if (isTransientStartFailure(code)) {
    return "Microsoft Edge WebView2 Runtime is being updated or repaired. Try again in a minute.";
  }
  return "The embedded browser didn\u2019t start: Microsoft Edge WebView2 Runtime reported " +
         hresultText(hresult) + kReopenOrRepair;
}

std::string rendererStartFailureText(std::int32_t hresult) {
  return "Microsoft Edge WebView2 Runtime could not start the renderer (" + hresultText(hresult) +
         ")" + kReopenOrRepair;
}

}  // namespace pelloquin
