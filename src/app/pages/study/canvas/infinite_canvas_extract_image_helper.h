#pragma once

#include "database/models/beautified_handwriting_glyph.h"
#include "database/models/draw_path.h"
#include "database/models/tape.h"
#include "database/models/text_or_picture_info.h"

#include <QByteArray>
#include <QCoroTask>
#include <QImage>
#include <QRectF>
#include <QSize>

#include <optional>
#include <vector>

class QPainter;

// A rectangle of a canvas as a JPEG picture on a white ground: the snapshot
// kept with a canvas extract and the picture a copied rectangle puts on the
// clipboard. Items are given in canvas millimetres, as the canvas shows them.
class InfiniteCanvasExtractImageHelper {
 public:
  static constexpr int maxEdge = 4096;
  static constexpr int jpegQuality = 90;

  struct Content {
    std::vector<TextOrPictureInfo> objects;
    DrawPathList strokes;
    std::vector<BeautifiedHandwritingGlyph> glyphs;
    std::vector<Tape> tapes;
    // Pictures resolve inside it only.
    QString studySetFolder;
  };

  struct Frame {
    // The rectangle drawn, at least 1 mm each way.
    QRectF rect;
    double pixelsPerMillimetre = 1;
    QSize pixels;
  };

  // About 400 pixels across, 1 to 5 pixels a millimetre, and never more
  // than maxEdge on either side, so the whole rectangle is in the picture.
  static Frame resolveFrame(const QRectF& rect);
  // Nothing when the picture could not be encoded.
  static QCoro::Task<std::optional<QByteArray>> renderRectExtractJpgBytes(QRectF rect, Content content);

 private:
  // Strokes first, on the white picture alone: bands of it are laid side by
  // side on the ink workers, each with the strokes that reach into it.
  static QCoro::Task<void> _paintDrawPathsAsync(QImage& image, const DrawPathList& strokes, const Frame& frame);
  static QCoro::Task<void> _paintDrawObjectsAsync(QPainter& painter, const Content& content, const Frame& frame);
  static QCoro::Task<std::optional<QImage>> _loadObjectImageAsync(QString path, QSize wanted);
  static void _paintGlyphs(QPainter& painter, const std::vector<BeautifiedHandwritingGlyph>& glyphs,
                           const QRectF& rect);
  static void _paintTapes(QPainter& painter, const std::vector<Tape>& tapes, const QRectF& rect);
  static QRectF _drawPathBounds(const DrawPath& stroke);
};
