#pragma once

#include "data/extended_parts.hpp"

namespace ghetto {

// The x87 unit's extended format as long double, taken apart and put together exactly; a finite
// value handed to longDoubleFromParts is normal and in range. Built on x86 hosts only.
ExtendedParts partsOf(long double value);
long double longDoubleFromParts(const ExtendedParts& parts);

}  // namespace ghetto
