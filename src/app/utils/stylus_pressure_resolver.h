#pragma once

#include <QtGlobal>

#include <unordered_map>

struct DrawingPointerEvent;

// Pen pressure in 0..1 per input device. Some pens report full pressure for
// every sample; a device whose first five samples of a stroke are all full
// is then resolved without normalisation, so its strokes keep a usable
// width instead of a range that maps everything to one value.
class StylusPressureResolver {
 public:
  static constexpr int observationWindow = 5;

  static StylusPressureResolver& instance();

  // Mouse and touch get their raw pressure, clamped. observe false leaves
  // the observation window alone (prediction, the pressure eraser).
  double resolve(const DrawingPointerEvent& event, bool observe = true);
  double resolveValues(qint64 deviceId, double pressure, double pressureMax, double pressureMin);
  void beginStroke(qint64 deviceId);

 private:
  struct StylusPressureState {
    bool normalize = true;
    int observed = 0;
    bool saturated = true;
  };

  double _resolve(qint64 deviceId, double pressure, double pressureMax, double pressureMin, bool observe);
  static double _normalize(double pressure, double pressureMax, double pressureMin);
  static void _observe(StylusPressureState& state, double pressure);

  std::unordered_map<qint64, StylusPressureState> _states;
};
