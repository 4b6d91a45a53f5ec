/*
 * Turns raw pen pressure into a value in 0..1, with one small state kept per device id. A stylus
 * sample goes through _resolve, which computes the result from the device's current setting and
 * only then feeds the sample to the observation window. The setting chosen when a window fills
 * therefore applies from the next sample on and holds until a later window fills.
 */
#include "utils/stylus_pressure_resolver.h"

#include "utils/drawing_pointer_event.h"

#include <algorithm>
#include <cmath>

namespace {

// NaN is tested first because std::clamp would hand it back unchanged.
double clampedPressure(double pressure) { return std::isnan(pressure) ? 0.0 : std::clamp(pressure, 0.0, 1.0); }

}  // namespace

StylusPressureResolver& StylusPressureResolver::instance() {
  static StylusPressureResolver resolver;
  return resolver;
}

double StylusPressureResolver::resolve(const DrawingPointerEvent& event, bool observe) {
  if (!isStylus(event.kind)) return clampedPressure(event.pressure);
  return _resolve(event.deviceId, event.pressure, event.pressureMax, event.pressureMin, observe);
}

double StylusPressureResolver::resolveValues(qint64 deviceId, double pressure, double pressureMax,
                                             double pressureMin) {
  return _resolve(deviceId, pressure, pressureMax, pressureMin, true);
}

void StylusPressureResolver::beginStroke(qint64 deviceId) {
  StylusPressureState& state = _states[deviceId];
  // The normalize flag is left alone, so the new stroke starts with the setting the device already
  // had.
  state.observed = 0;
  state.saturated = true;
}

double StylusPressureResolver::_resolve(qint64 deviceId, double pressure, double pressureMax, double pressureMin,
                                        bool observe) {
  StylusPressureState& state = _states[deviceId];
  const double resolved = state.normalize ? _normalize(pressure, pressureMax, pressureMin) : clampedPressure(pressure);
  if (observe) _observe(state, pressure);
  return resolved;
}

double StylusPressureResolver::_normalize(double pressure, double pressureMax, double pressureMin) {
  const double range = pressureMax - pressureMin;
  // Pressure 1024 with limits 0 and 4096 gives 0.25. Equal, reversed or non-finite limits fall
  // back to plain clamping, which also avoids a division by zero.
  if (std::isfinite(range) && range > 0) return clampedPressure((pressure - pressureMin) / range);
  return clampedPressure(pressure);
}

void StylusPressureResolver::_observe(StylusPressureState& state, double pressure) {
  if (state.observed >= observationWindow) return;
  ++state.observed;
  // One sample outside these bounds clears the flag for the rest of the window.
  state.saturated = state.saturated && std::isfinite(pressure) && pressure >= 0.999 && pressure <= 1.0001;
  if (state.observed == observationWindow) state.normalize = !state.saturated;
}
