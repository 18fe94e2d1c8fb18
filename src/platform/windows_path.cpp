#include "platform/windows_path.h"

#include <vector>

#include "platform/utf.h"

namespace pelloquin {
namespace {

bool isSeparator(char c) { return c == '\\' || c == '/'; }

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Length of the volume at the start of a path whose slashes are already
// backslashes: 2 for "C:", the whole "\\server\share" for a network path, else 0.
std::size_t volumeLength(std::string_view path) {
  if (path.size() >= 2 && isAsciiLetter(path[0]) && path[1] == ':') return 2;
  if (path.size() < 3 || path[0] != '\\' || path[1] != '\\' || path[2] == '\\') return 0;
  std::size_t hostEnd = path.find('\\', 2);
  if (hostEnd == std::string_view::npos || hostEnd + 1 >= path.size() ||
      path[hostEnd + 1] == '\\') {
    return 0;
  }
  std::size_t shareEnd = path.find('\\', hostEnd + 1);
  return shareEnd == std::string_view::npos ? path.size() : shareEnd;
}

bool isUncVolume(std::string_view volume) { return volume.size() > 2; }

// The lower-case partner of a capital letter in the alphabets that user and
// folder names mostly use; any other unit is its own.
char16_t lowerUnit(char16_t c) {
  if (c >= u'A' && c <= u'Z') return static_cast<char16_t>(c + 0x20);
  if ((c >= 0x00C0 && c <= 0x00DE && c != 0x00D7) || (c >= 0x0391 && c <= 0x03AB && c != 0x03A2) ||
      (c >= 0x0410 && c <= 0x042F)) {
    return static_cast<char16_t>(c + 0x20);
  }
  if (c >= 0x0400 && c <= 0x040F) return static_cast<char16_t>(c + 0x50);
  if (c == 0x0178) return 0x00FF;
  // Latin Extended-A pairs capital and small letters side by side.
  bool evenCapital = (c >= 0x0100 && c <= 0x0137) || (c >= 0x014A && c <= 0x0177);
  bool oddCapital = (c >= 0x0139 && c <= 0x0148) || (c >= 0x0179 && c <= 0x017E);
  if ((evenCapital && c % 2 == 0) || (oddCapital && c % 2 == 1))
    return static_cast<char16_t>(c + 1);
  return c;
}

}  // namespace

std::string cleanWindowsPath(std::string_view path) {
  std::string slashed(path);
  for (char& c : slashed) {
    if (c == '/') c = '\\';
  }
  std::string_view whole = slashed;
  std::size_t volume = volumeLength(whole);
  std::string_view rest = whole.substr(volume);
  bool rooted = !rest.empty() && rest.front() == '\\';

  std::vector<std::string_view> elements;
  std::size_t at = 0;
  while (at <= rest.size()) {
    std::size_t end = rest.find('\\', at);
    if (end == std::string_view::npos) end = rest.size();
    std::string_view element = rest.substr(at, end - at);
    at = end + 1;
    if (element.empty() || element == ".") continue;
    if (element == "..") {
      if (!elements.empty() && elements.back() != "..") {
        elements.pop_back();
      } else if (!rooted && !isUncVolume(whole.substr(0, volume))) {
        elements.push_back(element);
      }
      continue;
    }
    elements.push_back(element);
  }

  std::string cleaned(whole.substr(0, volume));
  if (rooted) cleaned += '\\';
  for (std::size_t i = 0; i < elements.size(); ++i) {
    if (i > 0) cleaned += '\\';
    cleaned += elements[i];
  }
  if (elements.empty() && !rooted && !isUncVolume(cleaned)) cleaned += '.';
  return cleaned;
}

std::string joinWindowsPath(std::string_view base,
                            std::initializer_list<std::string_view> elements) {
  if (base.empty()) return {};
  std::string joined(base);
  for (std::string_view element : elements) {
    joined += '\\';
    joined += element;
  }
  return cleanWindowsPath(joined);
}

bool isAbsoluteWindowsPath(std::string_view path) {
  std::string slashed(path);
  for (char& c : slashed) {
    if (c == '/') c = '\\';
  }
  std::size_t volume = volumeLength(slashed);
  if (volume == 0) return false;
  if (isUncVolume(std::string_view(slashed).substr(0, volume))) return true;
  return slashed.size() > volume && isSeparator(slashed[volume]);
}

bool isDriveAbsoluteWindowsPath(std::string_view path) {
  return path.size() >= 3 && isAsciiLetter(path[0]) && path[1] == ':' && isSeparator(path[2]);
}

std::string foldPathCase(std::string_view path) {
  std::u16string units = utf8ToUtf16(path);
  for (char16_t& unit : units) unit = lowerUnit(unit);
  return utf16ToUtf8(units);
}

}  // namespace pelloquin
