#pragma once

// Where the pen box may lie in its host: its top runs from
// paddingTop + 16 down by the travel, and its position is stored as a
// fraction of that travel, so that it keeps its distance from the top
// while it fits when its height or the host's changes.
struct PenBoxTravel {
  // The screen's system-reserved areas.
  double paddingTop = 0;
  double paddingBottom = 0;

  double highestTop() const { return paddingTop + 16; }
  double range(double boxHeight, double hostHeight) const;
  double top(double factor, double range) const { return highestTop() + factor * range; }
  // The fraction of the travel at which a box moved to wantedTop stops,
  // and the top it stops at.
  struct Stop {
    double top;
    double factor;
  };
  Stop stopAt(double wantedTop, double range) const;
};
