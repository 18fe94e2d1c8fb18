#pragma once
// The page files built into the program, by name ("web/index.html", ...).
#include <map>
#include <string_view>

namespace pelloquin::web {

const std::map<std::string_view, std::string_view>& embeddedFiles();

}  // namespace pelloquin::web
