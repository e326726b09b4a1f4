#include "optimizer/Saving.h"

#include <cmath>

long SavingPercent(int64_t before, int64_t after) {
  if (before == 0) return 0;
  const long double ratio = static_cast<long double>(after) / static_cast<long double>(before);
  const long double product = ratio * 100.0L;
  const long double saving = 100.0L - product;
  // lrintl rounds in the current mode, which is to nearest with halves to
  // even unless someone changed it.
  return std::lrintl(saving);
}
