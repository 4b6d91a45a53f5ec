#pragma once

#include <QPointF>

#include <deque>
#include <optional>
#include <vector>

struct StrokeMotionSample {
  // Logical screen pixels.
  QPointF position;
  // Since the first sample of the session.
  double timeMs;
  double pressure;
};

// Predicts where the pen will be a few milliseconds ahead. The lead adapts
// between 0 and the horizon: fast straight motion is predicted far ahead,
// turns, hesitation and slow writing little or not at all.
class StrokeMotionPredictor {
 public:
  static constexpr double maxHorizonMs = 36;
  static constexpr std::size_t historyLength = 50;
  static constexpr double longestPrediction = 64;

  void push(const StrokeMotionSample& sample, double horizon);
  // horizonMs stays.
  void reset();
  static QPointF adjustRetraction(QPointF previous, QPointF reference, QPointF prediction);
  static std::optional<QPointF> fitCubic(const std::vector<StrokeMotionSample>& samples, double targetMs);

  const std::optional<QPointF>& prediction() const { return _prediction; }
  double leadMs() const { return _leadMs; }

 private:
  std::size_t _older(std::size_t index, double window) const;
  double _speed(std::size_t e) const;
  double _acceleration(std::size_t e) const;
  double _curvatureTerm(std::size_t e, double window) const;
  void _updateLead(double speedFactor);
  std::optional<QPointF> _extrapolate(std::size_t e) const;

  std::deque<StrokeMotionSample> _samples;
  double _leadMs = 0;
  double _credit = 0;
  double _horizonMs = 0;
  std::optional<QPointF> _lastPrediction;
  std::optional<QPointF> _prediction;
};
