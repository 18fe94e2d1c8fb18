#pragma once
// The fixed registry of the three assistants, each with the command its tool
// is found by and its provider; built once at start-up.
#include "readings/reading.h"

namespace pelloquin {

ProviderRegistry makeProviders();

}  // namespace pelloquin
