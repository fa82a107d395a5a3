#pragma once

namespace ghetto {

// Makes the machine compute money as the program expects. Where money is computed by the
// floating-point unit, sets it to 64-bit precision and round to nearest, then checks with probe
// sums and a division that it really computes that way, and aborts the program with a message
// when it does not. Called once at program start, before any money is touched.
void ensureExtendedPrecision();

}  // namespace ghetto
