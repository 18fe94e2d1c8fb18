#pragma once
// The fixed registry of the three assistants, each with the command its tool
// is found by, its provider and its display name; built once at start-up.
#include "readings/reading.h"

namespace pelloquin {

ProviderRegistry makeProviders();

}  // namespace pelloquin
