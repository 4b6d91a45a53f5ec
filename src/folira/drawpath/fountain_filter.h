#pragma once

#include "folira/drawpath/fountain_sample.h"

#include <cstdint>
#include <vector>

// The causal smoothing filter of fountain strokes, computed at 32-bit float
// precision so that every platform produces the same outline.
class FountainFilter {
 public:
  explicit FountainFilter(double calmness);

  static std::vector<double> kernel(double calmness);
  static double f32(double value);

  FountainSample push(const FountainSample& sample);
  // The samples that flush the filter toward the last sample; the filter
  // itself is left as it was.
  std::vector<FountainSample> finish(const FountainSample& last, bool preview) const;

  std::int64_t pushCount() const { return _pushCount; }

 private:
  std::vector<double> _kernel;
  std::vector<FountainSample> _history;
  std::int64_t _pushCount = 0;
};
