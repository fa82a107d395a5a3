#include "platform/extended_precision.hpp"

namespace ghetto {

// Without an x87 unit money is computed in software, which needs nothing set up.
void ensureExtendedPrecision() {}

}  // namespace ghetto
