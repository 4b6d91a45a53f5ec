#pragma once

#include "folira/canvas_text_editor/styled_character_runs.h"

#include <QPointF>
#include <QStringList>
#include <QTextLayout>

#include <memory>
#include <mutex>
#include <optional>
#include <span>

// Styled characters laid out at a width in document units (PDF points or
// millimetres), measured against a fixed 72-dpi reference so that the lines
// break the same at every zoom and on every screen.
class PdfExParagraph {
 public:
  // Characters missing from a run's font family come from fallbackFamilies,
  // in order, before the system's own choice. With a line height, each line
  // is that multiple of its largest font size high, its glyphs placed with
  // the change split above and below in the ratio of ascent to descent;
  // without one, lines keep their fonts' own height.
  PdfExParagraph(std::span<const StyledCharacter> characters, double width, bool invertCanvasColors,
                 const QStringList& fallbackFamilies = {}, std::optional<double> lineHeight = std::nullopt);
  ~PdfExParagraph();
  PdfExParagraph(const PdfExParagraph&) = delete;
  PdfExParagraph& operator=(const PdfExParagraph&) = delete;

  double height() const { return _height; }
  // The width of the longest line.
  double naturalWidth() const;
  int lineCount() const { return _layout.lineCount(); }
  // The painter's pen after a paint: its own again, or left at the text's
  // last colour for a painter that sets its pen before each shape it draws
  // and paints many paragraphs in a row. Switching the raster engine's pen
  // to the text's and back costs that painter as much as a short text's
  // glyphs.
  enum class PenAfter { restored, text };
  // Only the lines that meet clip (paragraph coordinates), when one is given.
  // Painted from one thread at a time.
  void paint(QPainter& painter, QPointF topLeft, const QRectF& clip = {}, PenAfter pen = PenAfter::restored) const;
  // Gathers the glyphs a raster paint draws, which the first paint does
  // otherwise: a view that shows many paragraphs at once calls it when it
  // lays them out, so that its first frame costs no more than the others.
  void gatherGlyphRuns() const;
  // Editors place their caret with these; positions count UTF-16 units of
  // the joined text, points are relative to the paragraph's top-left.
  QRectF cursorRect(int position) const;
  int positionAt(QPointF point) const;
  // The lines, for editors that use some of them only.
  const QTextLayout& textLayout() const { return _layout; }

 private:
  // The largest font size among the characters of a line.
  double _largestFontSize(const QTextLine& line) const;

  QTextLayout _layout;
  QList<QTextLayout::FormatRange> _formats;
  double _height = 0;
  // The lines' glyphs with their colours, gathered on the first paint.
  struct GlyphRuns;
  mutable std::once_flag _glyphRunsGathered;
  mutable std::unique_ptr<const GlyphRuns> _glyphRuns;
};
