#pragma once
// The few read-only questions the tool searches ask of Windows: known folders,
// registry values and subkeys, environment expansion, the app package store,
// the current directory, the program's own folder, whether a path names a
// regular file and the first bytes of a file. Every answer is a value; a
// failure is an empty answer (an empty text, an empty list, nullopt), never an
// error the caller must handle, because a failed question only removes a
// candidate from a search.
//
// Texts are UTF-8. The package-store calls keep the system's two-call protocol
// (ask for sizes, then fill caller-owned buffers), so the code that checks its
// answers is portable and can be tested against a fake. Implementations hold
// no state between calls and may be called from several threads at once.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pelloquin {

enum class KnownFolder { Profile, LocalAppData, RoamingAppData, ProgramFilesX64, ProgramFilesX86 };

enum class RegistryRoot { CurrentUser, LocalMachine };

// REG_SZ, REG_EXPAND_SZ, REG_DWORD, the rest.
enum class RegistryValueType { Text, ExpandableText, Number, Other };

struct RegistryValue {
  RegistryValueType type = RegistryValueType::Other;
  std::string text;          // the data up to its first null, for the two text types
  std::uint32_t number = 0;  // for a number
};

// What one call of a package-store function reported: its status code and the
// sizes it wrote back (a count of packages, a length in UTF-16 units).
struct PackageFamilyAnswer {
  std::int32_t status = 0;
  std::uint32_t count = 0;
  std::uint32_t bufferLength = 0;
};

struct PackagePathAnswer {
  std::int32_t status = 0;
  std::uint32_t length = 0;
};

class SystemQueries {
 public:
  virtual ~SystemQueries() = default;

  // The folder as the shell reports it for the current user; empty on failure.
  virtual std::string knownFolder(KnownFolder folder) const = 0;

  // Opens `key` for reading values only, reads `name`, closes the key.
  virtual std::optional<RegistryValue> registryValue(RegistryRoot root, std::string_view key,
                                                     std::string_view name) const = 0;

  // Opens `key` for enumerating subkeys only; the names read before any failure.
  virtual std::vector<std::string> subkeyNames(RegistryRoot root, std::string_view key) const = 0;

  // %NAME% references expanded against the program's environment; nullopt on failure.
  virtual std::optional<std::string> expandEnvironment(std::string_view text) const = 0;

  // GetPackagesByPackageFamily: `names` and `buffer` are the caller's arrays
  // (both empty for the size query); on success names[i] point into `buffer`.
  // nullopt where the system lacks the function.
  virtual std::optional<PackageFamilyAnswer> packagesByFamily(std::string_view family,
                                                              std::span<char16_t*> names,
                                                              std::span<char16_t> buffer) const = 0;

  // GetPackagePathByFullName into `path` (empty for the size query); nullopt
  // where the system lacks the function.
  virtual std::optional<PackagePathAnswer> packagePath(std::string_view fullName,
                                                       std::span<char16_t> path) const = 0;

  // The program's current directory; empty if it cannot be had.
  virtual std::string currentDirectory() const = 0;

  // The folder that holds the program's own executable file; empty if unknown.
  virtual std::string executableFolder() const = 0;

  // True when `path` names an existing regular file, links followed: a
  // directory, a device, a broken link or any failure is false.
  virtual bool isRegularFile(std::string_view path) const = 0;

  // Up to `count` bytes from the start of the file at `path`, links followed:
  // fewer when the file is shorter, empty when it cannot be opened or read.
  virtual std::string fileStart(std::string_view path, std::size_t count) const = 0;
};

// The system this program runs on, for the whole run. On Windows it asks
// Windows afresh at every call; elsewhere there is no Windows to ask and every
// answer is empty, so no tool is ever found there.
const SystemQueries& runningSystem();

}  // namespace pelloquin
