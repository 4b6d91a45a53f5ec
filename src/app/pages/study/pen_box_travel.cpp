/*
 * Works out the box's travel and turns a wanted top into a clamped stop with its fraction.
 */
#include "pages/study/pen_box_travel.h"

#include <algorithm>

double PenBoxTravel::range(double boxHeight, double hostHeight) const {
  // Host 800, box 300 and no padding give 468; a box too tall for its host gets 0.
  return std::max(0.0, hostHeight - paddingTop - paddingBottom - boxHeight - 32);
}

PenBoxTravel::Stop PenBoxTravel::stopAt(double wantedTop, double range) const {
  const double top = std::clamp(wantedTop, highestTop(), highestTop() + range);
  // Without travel the factor is 0, which avoids dividing by zero.
  return {top, range != 0 ? std::clamp((top - highestTop()) / range, 0.0, 1.0) : 0.0};
}
