#include "platform/win32/windows_system.h"

#include <algorithm>
#include <cstring>

#include "platform/utf.h"
#include "platform/win32/system_library.h"
#include "platform/win32/unique_resource.h"

namespace pelloquin::win32 {
namespace {

// Known-folder identifiers, as the shell defines them.
constexpr GUID kProfile = {
    0x5e6c858f, 0x0e22, 0x4760, {0x9a, 0xfe, 0xea, 0x33, 0x17, 0xb6, 0x71, 0x73}};
constexpr GUID kLocalAppData = {
    0xf1b32785, 0x6fba, 0x4fcf, {0x9d, 0x55, 0x7b, 0x8e, 0x7f, 0x15, 0x70, 0x91}};
constexpr GUID kRoamingAppData = {
    0x3eb685db, 0x65f9, 0x4cf6, {0xa0, 0x3a, 0xe3, 0xef, 0x65, 0x72, 0x9f, 0x3d}};
constexpr GUID kProgramFilesX64 = {
    0x6d809377, 0x6af0, 0x444b, {0x89, 0x57, 0xa3, 0x77, 0x3f, 0x02, 0x20, 0x0e}};
constexpr GUID kProgramFilesX86 = {
    0x7c5a40ef, 0xa0fb, 0x4bfc, {0x87, 0x4a, 0xc0, 0xf2, 0xe0, 0xb9, 0xfa, 0x8e}};

using GetKnownFolderPathFn = HRESULT WINAPI(const GUID&, DWORD, HANDLE, PWSTR*);
using GetPackagesByPackageFamilyFn = LONG WINAPI(PCWSTR, UINT32*, PWSTR*, UINT32*, WCHAR*);
using GetPackagePathByFullNameFn = LONG WINAPI(PCWSTR, UINT32*, PWSTR);

template <class Function>
Function* kernel32(const char* name) {
  return systemFunction<Function>(L"kernel32.dll", name);
}

template <class Function>
Function* advapi32(const char* name) {
  return systemFunction<Function>(L"advapi32.dll", name);
}

const GUID& folderId(KnownFolder folder) {
  switch (folder) {
    case KnownFolder::Profile:
      return kProfile;
    case KnownFolder::LocalAppData:
      return kLocalAppData;
    case KnownFolder::RoamingAppData:
      return kRoamingAppData;
    case KnownFolder::ProgramFilesX64:
      return kProgramFilesX64;
    case KnownFolder::ProgramFilesX86:
      return kProgramFilesX86;
  }
  return kProfile;
}

HKEY rootKey(RegistryRoot root) {
  return root == RegistryRoot::CurrentUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
}

bool openKey(RegistryRoot root, std::string_view key, REGSAM access, UniqueRegistryKey& opened) {
  auto* open = advapi32<decltype(::RegOpenKeyExW)>("RegOpenKeyExW");
  if (!open) return false;
  return open(rootKey(root), widen(key).c_str(), 0, access, opened.put()) == ERROR_SUCCESS;
}

// Calls `fill(buffer, size)` that answers the size it needs (with its null)
// when the buffer is too small, or the length it wrote; grows and retries a
// few times in case the text changes in between. nullopt on failure.
template <class Fill>
std::optional<std::wstring> sizedText(Fill fill) {
  std::wstring buffer(MAX_PATH, L'\0');
  for (int attempt = 0; attempt < 4; ++attempt) {
    DWORD answer = fill(buffer.data(), static_cast<DWORD>(buffer.size()));
    if (answer == 0) return std::nullopt;
    if (answer < buffer.size()) {
      buffer.resize(answer);
      return buffer;
    }
    buffer.assign(answer + 1, L'\0');
  }
  return std::nullopt;
}

}  // namespace

std::string WindowsSystem::knownFolder(KnownFolder folder) const {
  auto* get = systemFunction<GetKnownFolderPathFn>(L"shell32.dll", "SHGetKnownFolderPath");
  if (!get) return {};
  CoTaskString path;
  if (FAILED(get(folderId(folder), 0, nullptr, path.put())) || !path.get()) return {};
  return narrow(path.get());
}

std::optional<RegistryValue> WindowsSystem::registryValue(RegistryRoot root, std::string_view key,
                                                          std::string_view name) const {
  return registryValue(root, RegistryView::Native, key, name);
}

std::optional<RegistryValue> WindowsSystem::registryValue(RegistryRoot root, RegistryView view,
                                                          std::string_view key,
                                                          std::string_view name) const {
  auto* query = advapi32<decltype(::RegQueryValueExW)>("RegQueryValueExW");
  UniqueRegistryKey opened;
  const REGSAM access = KEY_QUERY_VALUE | (view == RegistryView::Wow64_32 ? KEY_WOW64_32KEY : 0);
  if (!query || !openKey(root, key, access, opened)) return std::nullopt;

  const std::wstring valueName = widen(name);
  DWORD type = 0;
  DWORD size = 0;
  if (query(opened.get(), valueName.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
    return std::nullopt;
  std::vector<BYTE> data;
  bool read = false;
  for (int attempt = 0; attempt < 4 && !read; ++attempt) {
    data.assign(size + sizeof(wchar_t), 0);  // room for a terminator the data may lack
    DWORD got = static_cast<DWORD>(data.size());
    LSTATUS status = query(opened.get(), valueName.c_str(), nullptr, &type, data.data(), &got);
    if (status == ERROR_MORE_DATA) {
      size = got;
      continue;
    }
    if (status != ERROR_SUCCESS) return std::nullopt;
    data.resize(got);
    read = true;
  }
  if (!read) return std::nullopt;

  RegistryValue value;
  if (type == REG_DWORD && data.size() >= sizeof(DWORD)) {
    value.type = RegistryValueType::Number;
    std::memcpy(&value.number, data.data(), sizeof(DWORD));
    return value;
  }
  if (type != REG_SZ && type != REG_EXPAND_SZ) return value;
  value.type = type == REG_SZ ? RegistryValueType::Text : RegistryValueType::ExpandableText;
  std::wstring text(data.size() / sizeof(wchar_t), L'\0');
  std::memcpy(text.data(), data.data(), text.size() * sizeof(wchar_t));
  text.resize(std::wcslen(text.c_str()));
  value.text = narrow(text);
  return value;
}

std::vector<std::string> WindowsSystem::subkeyNames(RegistryRoot root, std::string_view key) const {
  auto* enumerate = advapi32<decltype(::RegEnumKeyExW)>("RegEnumKeyExW");
  UniqueRegistryKey opened;
  if (!enumerate || !openKey(root, key, KEY_ENUMERATE_SUB_KEYS, opened)) return {};
  std::vector<std::string> names;
  for (DWORD index = 0;; ++index) {
    wchar_t name[256];  // a key name is at most 255 characters
    DWORD length = 256;
    if (enumerate(opened.get(), index, name, &length, nullptr, nullptr, nullptr, nullptr) !=
        ERROR_SUCCESS)
      break;
    names.push_back(narrow(std::wstring_view(name, length)));
  }
  return names;
}

std::optional<std::string> WindowsSystem::expandEnvironment(std::string_view text) const {
  auto* expand = kernel32<decltype(::ExpandEnvironmentStringsW)>("ExpandEnvironmentStringsW");
  if (!expand) return std::nullopt;
  if (text.empty()) return std::string();
  const std::wstring source = widen(text);
  // The answer counts the null, so a fitting result is at most the buffer's size.
  std::optional<std::wstring> expanded = sizedText([&](wchar_t* buffer, DWORD size) -> DWORD {
    DWORD needed = expand(source.c_str(), buffer, size);
    if (needed == 0 || needed > size) return needed;
    return needed - 1;
  });
  if (!expanded) return std::nullopt;
  return narrow(*expanded);
}

std::optional<PackageFamilyAnswer> WindowsSystem::packagesByFamily(
    std::string_view family, std::span<char16_t*> names, std::span<char16_t> buffer) const {
  auto* list = kernel32<GetPackagesByPackageFamilyFn>("GetPackagesByPackageFamily");
  if (!list) return std::nullopt;
  const std::wstring familyName = widen(family);
  UINT32 count = static_cast<UINT32>(names.size());
  UINT32 length = static_cast<UINT32>(buffer.size());
  LONG status = list(familyName.c_str(), &count,
                     names.empty() ? nullptr : reinterpret_cast<PWSTR*>(names.data()), &length,
                     buffer.empty() ? nullptr : reinterpret_cast<WCHAR*>(buffer.data()));
  return PackageFamilyAnswer{
      .status = static_cast<std::int32_t>(status), .count = count, .bufferLength = length};
}

std::optional<PackagePathAnswer> WindowsSystem::packagePath(std::string_view fullName,
                                                            std::span<char16_t> path) const {
  auto* locate = kernel32<GetPackagePathByFullNameFn>("GetPackagePathByFullName");
  if (!locate) return std::nullopt;
  const std::wstring name = widen(fullName);
  UINT32 length = static_cast<UINT32>(path.size());
  LONG status =
      locate(name.c_str(), &length, path.empty() ? nullptr : reinterpret_cast<PWSTR>(path.data()));
  return PackagePathAnswer{.status = static_cast<std::int32_t>(status), .length = length};
}

std::string WindowsSystem::currentDirectory() const {
  auto* get = kernel32<decltype(::GetCurrentDirectoryW)>("GetCurrentDirectoryW");
  if (!get) return {};
  // Answers the length written, or the size needed (with its null) when short.
  std::optional<std::wstring> directory =
      sizedText([&](wchar_t* buffer, DWORD size) { return get(size, buffer); });
  return directory ? narrow(*directory) : std::string();
}

std::string WindowsSystem::executablePath() const {
  auto* get = kernel32<decltype(::GetModuleFileNameW)>("GetModuleFileNameW");
  if (!get) return {};
  // A truncated answer fills the buffer exactly; grow until it fits.
  std::wstring path(MAX_PATH, L'\0');
  for (DWORD size = MAX_PATH; size <= 65536; size *= 2) {
    path.assign(size, L'\0');
    DWORD length = get(nullptr, path.data(), size);
    if (length == 0) return {};
    if (length < size) {
      path.resize(length);
      return narrow(path);
    }
  }
  return {};
}

std::string WindowsSystem::executableFolder() const {
  const std::string path = executablePath();
  std::size_t separator = path.find_last_of("\\/");
  return separator == std::string::npos ? std::string() : path.substr(0, separator);
}

bool WindowsSystem::isRegularFile(std::string_view path) const {
  auto* create = kernel32<decltype(::CreateFileW)>("CreateFileW");
  auto* fileType = kernel32<decltype(::GetFileType)>("GetFileType");
  auto* information =
      kernel32<decltype(::GetFileInformationByHandle)>("GetFileInformationByHandle");
  if (!create || !fileType || !information) return false;
  // Opening follows links to their target; backup semantics lets a directory
  // open too, so that it can be told apart and refused.
  UniqueHandle file(create(widen(path).c_str(), FILE_READ_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file || fileType(file.get()) != FILE_TYPE_DISK) return false;
  BY_HANDLE_FILE_INFORMATION info{};
  if (!information(file.get(), &info)) return false;
  return (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::string WindowsSystem::fileStart(std::string_view path, std::size_t count) const {
  auto* create = kernel32<decltype(::CreateFileW)>("CreateFileW");
  auto* read = kernel32<decltype(::ReadFile)>("ReadFile");
  if (!create || !read) return {};
  UniqueHandle file(create(widen(path).c_str(), GENERIC_READ,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return {};
  std::string bytes(count, '\0');
  std::size_t held = 0;
  while (held < count) {
    DWORD got = 0;
    DWORD want = static_cast<DWORD>(std::min<std::size_t>(count - held, 65536));
    if (!read(file.get(), bytes.data() + held, want, &got, nullptr)) return {};
    if (got == 0) break;
    held += got;
  }
  bytes.resize(held);
  return bytes;
}

}  // namespace pelloquin::win32

namespace pelloquin {

const SystemQueries& runningSystem() {
  static const win32::WindowsSystem system;
  return system;
}

}  // namespace pelloquin
