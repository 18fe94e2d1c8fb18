#pragma once
// The body of "/api/glance": what is known of every registered tool without
// running any, one compact JSON object and a line feed:
//
//   {"tools":[{"id":"claude","state":"ready","checkedAt":1797680000,"level":"low",
//              "lowest":{"label":"5-hour limit","remaining":12.5,...,"level":"low"}},
//             {"id":"codex","state":"error","checkedAt":1797680000},{"id":"antigravity"}]}
//
// One entry per tool in the registry's order; a tool not read yet has only its
// "id"; "lowest" is its row nearest the limit, in the view's row form; "level"
// is the tool's worst, left out when normal.
#include <string>
#include <vector>

#include "dashboard/known_readings.h"

namespace pelloquin {

std::string glanceJson(const std::vector<KnownTool>& tools);

}  // namespace pelloquin
