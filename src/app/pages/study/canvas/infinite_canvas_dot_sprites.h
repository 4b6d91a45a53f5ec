#pragma once

#include <QImage>
#include <QRgb>

// The background's dot as QPainter draws it (a round point of the pen's
// width), drawn once for each sixty-fourth of a device pixel its centre
// can fall on and then copied: stroking every dot again costs a path per
// dot once the painter scales, as it does above device pixel ratio 1.
// Qt lays the edges of a path at sixty-fourths of a pixel, so a copy holds
// what drawing the dot at its place gives. Drawn dots are kept per thread,
// within a few megabytes.
class InfiniteCanvasDotSprites {
 public:
  static constexpr int phases = 64;

  struct Dot {
    // In the painter's units.
    double penWidth;
    // From the painter's units to device pixels.
    double scaleX;
    double scaleY;
    QRgb color;
    bool operator==(const Dot&) const = default;
  };

  explicit InfiniteCanvasDotSprites(const Dot& dot);

  // Each sprite is a square of this many device pixels.
  int size() const { return 2 * _margin + 1; }
  // Whole device pixels from a sprite's left and top edges to the pixel of
  // its dot's centre.
  int margin() const { return _margin; }
  // The dot whose centre lies phaseX / phases and phaseY / phases of a
  // pixel right of and below the top-left corner of pixel (margin, margin).
  QImage sprite(int phaseX, int phaseY) const;

 private:
  QImage _draw(int phaseX, int phaseY) const;

  Dot _dot;
  int _margin;
};
