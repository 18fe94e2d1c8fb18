#include "dashboard/static_files.h"

#include <map>
#include <string>

#include "web/embedded.h"

namespace pelloquin {
namespace {

struct Route {
  const char* path;
  const char* file;
  const char* contentType;
};

constexpr Route kRoutes[] = {
    {"/", "web/index.html", "text/html; charset=utf-8"},
    {"/index.html", "web/index.html", "text/html; charset=utf-8"},
    {"/styles.css", "web/styles.css", "text/css; charset=utf-8"},
    {"/favicon.ico", "web/pelloquin.png", "image/png"},
    {"/pelloquin.png", "web/pelloquin.png", "image/png"},
};

// Embedded names are "web/<file>". Each of the page's script modules
// ("web/main.js", "web/api.js", ...) is served at "/<file>", so a new module
// needs no route of its own.
constexpr std::string_view kFolder = "web";
constexpr const char* kScriptType = "text/javascript; charset=utf-8";

std::map<std::string_view, StaticFile> buildTable() {
  std::map<std::string_view, StaticFile> table;
  const auto& files = web::embeddedFiles();
  for (const Route& route : kRoutes) {
    auto file = files.find(route.file);
    if (file != files.end()) table.emplace(route.path, StaticFile{file->second, route.contentType});
  }
  for (const auto& [name, bytes] : files) {
    std::string_view route = name.substr(kFolder.size());
    if (name.starts_with(kFolder) && route.starts_with('/') && route.ends_with(".js")) {
      table.emplace(route, StaticFile{bytes, kScriptType});
    }
  }
  return table;
}

}  // namespace

const StaticFile* staticFileFor(std::string_view path) {
  static const std::map<std::string_view, StaticFile> table = buildTable();
  auto it = table.find(path);
  return it == table.end() ? nullptr : &it->second;
}

}  // namespace pelloquin
