/*
 * Extrapolates a moving stroke a few milliseconds past its newest sample. Each accepted push
 * measures speed, acceleration and bending over the recent history, turns speed and bending into a
 * credit that raises or lowers the lead time, and projects the stroke by that lead, from a
 * straight line alone or averaged with a fitted cubic. Lead, credit and last prediction carry over
 * between pushes, so samples must come in time order. A long gap or a changed horizon starts the
 * history over.
 */
#include "utils/stroke_motion_predictor.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace {

constexpr double frameMs = 16.666666666666668;
constexpr double minimumSpeed = 0.00001;

double length(QPointF v) { return std::hypot(v.x(), v.y()); }
bool isZero(QPointF v) { return v.x() == 0 && v.y() == 0; }
bool isFinite(QPointF v) { return std::isfinite(v.x()) && std::isfinite(v.y()); }
double dot(QPointF a, QPointF b) { return a.x() * b.x() + a.y() * b.y(); }

struct SpeedBand {
  double term;
  double curvatureWindow;
};

// The term joins without a jump at each band edge: 0.3 at s = 0.3, then 0 from s = 0.6 to 1.
// Beyond that it turns negative, so very fast strokes lose credit: speed 6 gives s = 2 and 1 - e,
// about -1.72.
SpeedBand speedBand(double speed) {
  const double s = speed / 3;
  if (s <= 0.3) return {s, 16};
  if (s <= 0.6) return {0.6 - s, 12};
  if (s <= 1) return {0, 10};
  return {1 - std::exp(s - 1), 8};
}

double cubicDeviationLimit(double speed) {
  if (speed <= 0.5) return 10 + 15 * speed;
  return speed < 1.5 ? 15 : 30;
}

}  // namespace

void StrokeMotionPredictor::push(const StrokeMotionSample& sample, double horizon) {
  if (!isFinite(sample.position) || !std::isfinite(sample.timeMs) || !std::isfinite(sample.pressure)) return;
  const double h = std::isfinite(horizon) ? std::clamp(horizon, 0.0, maxHorizonMs) : 0.0;
  // The lead is clamped to the horizon and its growth threshold scales with it, so state built
  // under another horizon is dropped.
  if (h != _horizonMs) {
    reset();
    _horizonMs = h;
  }
  if (h == 0) {
    reset();
    return;
  }
  if (!_samples.empty()) {
    const double dt = sample.timeMs - _samples.back().timeMs;
    // Too close or out of order: the sample is dropped and the previous prediction stays. This
    // also keeps stored times strictly rising, which the divisions by time differences rely on.
    if (dt <= 0.5) return;
    if (dt > 40) reset();
  }
  _samples.push_back(sample);
  if (_samples.size() > historyLength) _samples.pop_front();
  _prediction.reset();
  if (_samples.size() < 3) return;

  const std::size_t e = _samples.size() - 1;
  const double speed = _speed(e);
  if (!std::isfinite(speed) || speed < minimumSpeed) {
    _leadMs = 0;
    _credit = 0;
    _lastPrediction.reset();
    return;
  }
  const double acceleration = _acceleration(e);
  const SpeedBand band = speedBand(speed);
  _credit += (band.term + _curvatureTerm(e, band.curvatureWindow)) * frameMs;
  // Both changes of pace shorten the lead. At speed 1, an acceleration of 0.06 halves it (1 / (1 +
  // 1)), and so does one of -0.015 (1 - 0.5); braking at -0.03 already brings it to 0.
  const double speedFactor = acceleration > 0 ? 1 / (acceleration * frameMs / speed + 1)
                                              : std::max(0.0, 2 * acceleration * frameMs / speed + 1);
  _updateLead(speedFactor);
  if (_leadMs < 1) {
    _lastPrediction.reset();
    return;
  }
  const auto extrapolated = _extrapolate(e);
  if (!extrapolated) return;
  const QPointF pe = _samples[e].position;
  const QPointF pb = _samples[e - 1].position;
  const QPointF adjusted = adjustRetraction(pb, _lastPrediction.value_or(pe), *extrapolated);
  const QPointF step = pe - pb;
  QPointF displacement = adjusted - pe;
  // A prediction that doesn't point forward along the newest step would draw the tip backwards, so
  // none is given and the next push has no earlier tip to hold on to.
  if (!isFinite(adjusted) || isZero(step) || dot(step, displacement) <= 0) {
    _lastPrediction.reset();
    return;
  }
  if (length(displacement) > longestPrediction) displacement *= longestPrediction / length(displacement);
  _prediction = pe + displacement;
  _lastPrediction = _prediction;
}

void StrokeMotionPredictor::reset() {
  _samples.clear();
  _leadMs = 0;
  _credit = 0;
  _lastPrediction.reset();
  _prediction.reset();
}

// The nearest earlier sample more than window ms older, or the oldest one when the history is too
// short, so the span found may be shorter than asked.
std::size_t StrokeMotionPredictor::_older(std::size_t index, double window) const {
  const double time = _samples[index].timeMs;
  for (std::size_t i = index; i-- > 0;) {
    if (time - _samples[i].timeMs > window) return i;
  }
  return 0;
}

double StrokeMotionPredictor::_speed(std::size_t e) const {
  const std::size_t i = _older(e, 18);
  double path = 0;
  for (std::size_t j = i; j < e; ++j) path += length(_samples[j + 1].position - _samples[j].position);
  return path / (_samples[e].timeMs - _samples[i].timeMs);
}

double StrokeMotionPredictor::_acceleration(std::size_t e) const {
  double w = (_samples[e].timeMs - _samples.front().timeMs) / 2;
  // Two windows must fit in the history, and _older wants strictly more than the window. With
  // samples at 0, 10 and 20 ms, w = 9.5 finds 10 and then 0; a w of 10 would reach 0 at once and
  // leave no earlier span.
  w = w >= 14 ? 14 : w - 0.5;
  const std::size_t k = _older(e, w);
  const std::size_t l = _older(k, w);
  const double te = _samples[e].timeMs, tk = _samples[k].timeMs, tl = _samples[l].timeMs;
  if (te - tk < 1 || tk - tl < 1) return 0;
  const double recent = length(_samples[e].position - _samples[k].position) / (te - tk);
  const double before = length(_samples[k].position - _samples[l].position) / (tk - tl);
  return (recent - before) / (te - tk);
}

double StrokeMotionPredictor::_curvatureTerm(std::size_t e, double window) const {
  const std::size_t m = _older(e, window);
  const std::size_t q = _older(m, window);
  const QPointF ahead = _samples[e].position - _samples[m].position;
  const QPointF behind = _samples[q].position - _samples[m].position;
  if (isZero(ahead) || isZero(behind)) return 0;
  double d = std::atan2(ahead.y(), ahead.x()) - std::atan2(behind.y(), behind.x());
  while (d < -std::numbers::pi) d += 2 * std::numbers::pi;
  while (d >= std::numbers::pi) d -= 2 * std::numbers::pi;
  // 1 is a straight course, 0 a full reversal. The cube gives 1 at theta = 1, 0 at 0.8 and -27 for
  // a right angle (0.5), so one sharp corner outweighs many straight samples.
  const double theta = std::abs(d) / std::numbers::pi;
  return std::pow((theta - 0.8) * (theta > 0.8 ? 5 : 10), 3);
}

void StrokeMotionPredictor::_updateLead(double speedFactor) {
  // A longer lead is harder to extend: from 0 it takes over half a frame of credit, at the full
  // horizon over one and a half. The caller has ruled out a zero horizon.
  if (_credit > (_leadMs / _horizonMs + 0.5) * frameMs) {
    _leadMs += std::min(_credit, 12.5);
    _credit = 0;
  } else if (_credit < -frameMs) {
    _leadMs += _credit;
    _credit = 0;
  }
  const double scaled = speedFactor * _leadMs;
  _leadMs = std::isnan(scaled) ? 0 : std::floor(std::clamp(scaled, 0.0, _horizonMs));
}

std::optional<QPointF> StrokeMotionPredictor::_extrapolate(std::size_t e) const {
  const std::size_t r = _older(e, _leadMs / 2);
  const double delta = _samples[e].timeMs - _samples[r].timeMs;
  if (!(delta > 0)) return std::nullopt;
  const QPointF pe = _samples[e].position;
  const QPointF velocity(std::clamp((pe.x() - _samples[r].position.x()) / delta, -3.0, 3.0),
                         std::clamp((pe.y() - _samples[r].position.y()) / delta, -3.0, 3.0));
  QPointF predicted = pe + velocity * _leadMs;
  if (_leadMs < 8) return predicted;

  const std::size_t first = _older(e, std::max(2 * _leadMs, 25.0));
  const std::vector<StrokeMotionSample> window(_samples.begin() + first, _samples.begin() + e + 1);
  // Too few points for a cubic, so the reach is cut to 4 ms of straight travel whatever the lead.
  if (window.size() < 4) return pe + velocity * 4;
  const auto fitted = fitCubic(window, _samples[e].timeMs + _leadMs);
  const double speed = length(velocity);
  if (!fitted || speed < minimumSpeed) return predicted;
  const double damped = speed > 1.5 ? 0.8 * speed : speed;
  const QPointF straight = pe + velocity / speed * damped * _leadMs;
  const QPointF deviation = *fitted - straight;
  const double deviationLength = length(deviation);
  // The cubic may pull away from the straight line only up to the limit, which keeps a wild fit
  // from throwing the tip aside.
  const QPointF curved =
      isZero(deviation)
          ? predicted
          : straight + deviation * std::min(cubicDeviationLimit(damped), deviationLength) / deviationLength;
  return (predicted + curved) / 2;
}

// Keeps the tip from shrinking back when the new prediction is shorter than the last one but
// within 45 degrees of it: the old reach is kept, along the sum of both directions. From (0,0),
// reference (10,0) and prediction (4,3) give about (9.78, 2.10).
QPointF StrokeMotionPredictor::adjustRetraction(QPointF previous, QPointF reference, QPointF prediction) {
  const QPointF u = reference - previous;
  const QPointF w = prediction - previous;
  if (isZero(u) || isZero(w) || length(w) >= length(u)) return prediction;
  if (!(dot(u, w) / (length(u) * length(w)) > 0.7071067811865476)) return prediction;
  const QPointF sum = u + w;
  if (isZero(sum)) return prediction;
  return previous + sum / length(sum) * length(u);
}

// Least squares by QR: the powers 0 to 3 of normalized time become orthonormal columns q, with r
// holding the factors.
std::optional<QPointF> StrokeMotionPredictor::fitCubic(const std::vector<StrokeMotionSample>& samples,
                                                       double targetMs) {
  const std::size_t n = samples.size();
  if (n < 4) return std::nullopt;
  const double t0 = samples.front().timeMs;
  const double span = samples.back().timeMs - t0;
  if (!(span > 0)) return std::nullopt;

  std::array<std::vector<double>, 4> q;
  for (int i = 0; i < 4; ++i) {
    q[i].resize(n);
    for (std::size_t j = 0; j < n; ++j) q[i][j] = std::pow((samples[j].timeMs - t0) / span, i);
  }
  const auto product = [n](const std::vector<double>& a, const std::vector<double>& b) {
    double sum = 0;
    for (std::size_t j = 0; j < n; ++j) sum += a[j] * b[j];
    return sum;
  };
  double r[4][4] = {};
  for (int i = 0; i < 4; ++i) {
    // The second pass removes what rounding left of the earlier columns; r sums both passes so
    // that q times r still gives the original powers.
    for (int pass = 0; pass < 2; ++pass) {
      for (int k = 0; k < i; ++k) {
        const double d = product(q[k], q[i]);
        r[k][i] += d;
        for (std::size_t j = 0; j < n; ++j) q[i][j] -= d * q[k][j];
      }
    }
    const double norm = std::sqrt(product(q[i], q[i]));
    if (!std::isfinite(norm) || norm < 0.000000001) return std::nullopt;
    r[i][i] = norm;
    for (double& value : q[i]) value /= norm;
  }

  // The 0.8 scales the time from the oldest sample, not just the part past the newest: a 40 ms
  // span and a 20 ms lead give 1.2, which is 8 ms ahead.
  const double tau = 0.8 * (targetMs - t0) / span;
  const auto evaluate = [&](auto coordinate) {
    std::vector<double> b(n);
    for (std::size_t j = 0; j < n; ++j) b[j] = coordinate(samples[j].position) - coordinate(samples.front().position);
    double c[4] = {};
    // Back substitution, from the highest power down, since each row needs the coefficients after
    // it.
    for (int i = 3; i >= 0; --i) {
      double sum = product(q[i], b);
      for (int k = i + 1; k < 4; ++k) sum -= r[i][k] * c[k];
      c[i] = sum / r[i][i];
    }
    return ((c[3] * tau + c[2]) * tau + c[1]) * tau + c[0];
  };
  const QPointF result = samples.front().position + QPointF(evaluate([](QPointF p) { return p.x(); }),
                                                            evaluate([](QPointF p) { return p.y(); }));
  return isFinite(result) ? std::optional<QPointF>(result) : std::nullopt;
}
