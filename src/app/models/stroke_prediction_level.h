#pragma once

#include <QString>

// How far ahead the pen stroke is predicted. Each level has one coefficient
// (the prediction horizon in milliseconds), and every coefficient lies in
// its own level's range, so a stored coefficient maps back to its level.
class StrokePredictionLevel {
 public:
  enum Value { off, weak, medium, strong };

  constexpr StrokePredictionLevel(Value value = off) : _value(value) {}
  constexpr operator Value() const { return _value; }

  double coefficient() const;
  // The drop-down's text of the level.
  QString label() const;
  // Below 6 off, below 18 weak, below 30 medium, anything else strong.
  static StrokePredictionLevel ofCoefficient(double coefficient);

 private:
  Value _value;
};
