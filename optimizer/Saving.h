// The saving in percent, as the window's result page and marklean-cli's
// --stats show it, worked out in one place so that both always agree.
#pragma once

#include <cstdint>

// 100 - (after / before) * 100 with a 64-bit mantissa (long double), in that
// order, then the nearest integer with halves to even. Negative when the
// document grew. Nothing to save from nothing: 0 when `before` is 0.
long SavingPercent(int64_t before, int64_t after);
