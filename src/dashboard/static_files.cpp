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
    {"/app.js", "web/app.js", "text/javascript; charset=utf-8"},
    {"/styles.css", "web/styles.css", "text/css; charset=utf-8"},
    {"/favicon.ico", "web/pelloquin.png", "image/png"},
    {"/pelloquin.png", "web/pelloquin.png", "image/png"},
};

std::map<std::string_view, StaticFile> buildTable() {
  std::map<std::string_view, StaticFile> table;
  const auto& files = web::embeddedFiles();
  for (const Route& route : kRoutes) {
    auto file = files.find(route.file);
    if (file != files.end()) table.emplace(route.path, StaticFile{file->second, route.contentType});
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
