#pragma once

#include <QImage>
#include <QRect>
#include <QTransform>

#include <optional>

// The pixels an image drawn without smoothing through a scale lands on,
// each picked from the image pixel that the raster engine picks for it.
// The engine blends the picked pixels in one pass, branching on the alpha
// of each group of four, and takes about twice as long as picking rows of
// them and blending those as a plain image, which gives the same pixels:
// so a page's frames drawn from the nearest pixel cost a frame's budget on
// one core.
class NearestScaledPixels {
 public:
  // Of a painter on a raster image whose transform is imageToTarget (a
  // scale by positive factors and a translation) and whose pixels clip
  // bounds, drawing the image at the origin; none when the engine would
  // draw it another way (another format, a pixel ratio, beyond its
  // precision).
  static std::optional<NearestScaledPixels> of(const QTransform& imageToTarget, const QImage& image,
                                               const QRect& clip);

  // The target pixels the draw writes.
  QRect pixels() const { return _pixels; }
  // The image pixels picked for count rows of pixels() from its row first
  // on, into rows of stride bytes.
  void pickRows(int first, int count, uchar* rows, qsizetype stride) const;
  // The picked pixels over an area of target pixels, transparent where the
  // draw writes none: drawn there as an image, it gives what the draw
  // gives. Null for an area that does not hold pixels().
  QImage pickedOver(const QRect& area) const;

 private:
  // Image positions in 16.16 fixed point, as the engine steps through them.
  struct Steps {
    quint32 first;
    int step;
  };

  NearestScaledPixels(const QImage& image, QRect pixels, Steps columns, Steps rows);

  QImage _image;
  QRect _pixels;
  Steps _columns;
  Steps _rows;
};
