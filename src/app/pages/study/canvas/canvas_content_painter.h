#pragma once

#include "database/models/beautified_handwriting_glyph.h"
#include "database/models/tape.h"
#include "database/models/text_or_picture_info.h"

#include <QImage>
#include <QPointF>

class BeautifiedHandwritingParagraphCache;
class QPainter;

// Stored canvas items in millimetres, as the canvas and its snapshots show
// them: each drawn at its place plus shift (the scene offset on screen,
// none in a snapshot).
class CanvasContentPainter {
 public:
  static void paintTextBox(QPainter& painter, const TextOrPictureInfo& text, qint64 version, bool invertCanvasColors,
                           QPointF shift);
  static void paintPicture(QPainter& painter, const TextOrPictureInfo& picture, const QImage& image, bool showLock,
                           QPointF shift);
  static void paintGlyph(QPainter& painter, const BeautifiedHandwritingGlyph& glyph, bool invertCanvasColors,
                         BeautifiedHandwritingParagraphCache& cache, QPointF shift);
  // A covered tape in its texture, a revealed one as a thin blue outline;
  // a tape whose ends meet draws nothing.
  static void paintTape(QPainter& painter, const Tape& tape, bool covered, QPointF shift);
  // The rectangle through the tape's ends grown by half its width.
  static QRectF tapeBounds(const Tape& tape);
};
