/*
 * Smooths the six channels of a stroke's samples with a weighted sum over the newest ones. The
 * constructor fixes the weights from the calmness, push shifts one sample in and returns the
 * smoothed one, and finish repeats the last sample in a copy to let the output catch up. Samples
 * have to be pushed in stroke order, since each result depends on the history.
 */
#include "folira/drawpath/fountain_filter.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

constexpr int kBaseTaps = 15;
constexpr int kMinTaps = 2;
constexpr int kMaxTaps = 50;

const std::array<double, kBaseTaps>& baseKernel() {
  static const std::array<double, kBaseTaps> taps = [] {
    const std::array<double, kBaseTaps> decimal = {-0.000006, -0.000139, -0.000185, 0.000414,  0.002357,
                                                   0.003357,  -0.003135, -0.023928, -0.042909, -0.017858,
                                                   0.096525,  0.254692,  0.347072,  0.268810,  0.114933};
    std::array<double, kBaseTaps> rounded{};
    std::transform(decimal.begin(), decimal.end(), rounded.begin(), FountainFilter::f32);
    return rounded;
  }();
  return taps;
}

}  // namespace

double FountainFilter::f32(double value) { return static_cast<double>(static_cast<float>(value)); }

std::vector<double> FountainFilter::kernel(double calmness) {
  // Calmness 0.3 gives 15 taps, the base kernel unchanged; 0 still gives 2, which keeps n - 1
  // below from being zero. Other counts stretch the base over n taps by linear interpolation and
  // are scaled to sum to about 1.
  const double scaled = f32(f32(std::clamp(calmness, 0.0, 1.0)) * 50);
  const int n = std::clamp(static_cast<int>(scaled), kMinTaps, kMaxTaps);
  const auto& base = baseKernel();
  if (n == kBaseTaps) return {base.begin(), base.end()};
  std::vector<double> taps(n);
  double sum = 0;
  for (int i = 0; i < n; ++i) {
    const double q = f32(f32(14.0 * i) / (n - 1));
    const int a = std::clamp(static_cast<int>(std::floor(q)), 0, kBaseTaps - 1);
    const int b = std::clamp(static_cast<int>(std::ceil(q)), 0, kBaseTaps - 1);
    const double f = f32(q - a);
    const double v = (15.0 / n) * ((1 - f) * base[a] + f * base[b]);
    taps[i] = f32(v);
    sum += v;
  }
  const double normaliser = f32(1 / sum);
  for (double& tap : taps) tap = f32(tap * normaliser);
  return taps;
}

FountainFilter::FountainFilter(double calmness) : _kernel(kernel(calmness)) { _history.reserve(_kernel.size() + 1); }

FountainSample FountainFilter::push(const FountainSample& sample) {
  // Filling the window with the first sample makes a stroke start at its first point instead of
  // being drawn in from zero.
  if (_history.empty()) _history.assign(_kernel.size() - 1, sample);
  _history.push_back(sample);
  if (_history.size() > _kernel.size()) _history.erase(_history.begin());
  ++_pushCount;
  FountainSample out{};
  for (std::size_t k = 0; k < out.size(); ++k) {
    double sum = 0;
    for (std::size_t i = 0; i < _kernel.size(); ++i) sum = f32(sum + f32(_kernel[i] * _history[i][k]));
    out[k] = sum;
  }
  return out;
}

std::vector<FountainSample> FountainFilter::finish(const FountainSample& last, bool preview) const {
  FountainFilter copy = *this;
  const auto flushSteps = static_cast<std::int64_t>(4 * _kernel.size() / 15);
  const std::int64_t count = preview ? std::max<std::int64_t>(flushSteps, 4) : flushSteps;
  std::vector<FountainSample> tail;
  for (std::int64_t i = 0; i < count; ++i) {
    const FountainSample out = copy.push(last);
    // Short strokes drop the early flush samples: with 15 taps and one push, flushSteps is 4 and
    // just i = 3 passes.
    if (_pushCount >= flushSteps - i) tail.push_back(out);
  }
  return tail;
}
