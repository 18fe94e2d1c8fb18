#pragma once
// The fixed registry of the three providers, built once at start-up.
#include "readings/reading.h"

namespace pelloquin {

ProviderRegistry makeProviders();

}  // namespace pelloquin
