#pragma once

#include "controllers/tool_palette.h"
#include "pages/study/state_machine/lasso_draw_object.h"

#include <QPointF>
#include <QRgb>

#include <optional>

// A running restyle of a lasso selection's handwriting: the selection as it
// was when the edit began, and what the style panel shows. Empty when no
// edit runs.
struct LassoStyleEdit {
  // Set while an edit runs; cancelling brings it back.
  std::optional<LassoDrawObject> snapshot;
  std::optional<double> sharedStrokeWidth;
  std::optional<double> strokeWidth;
  std::optional<PaletteColors> paletteColors;
  std::optional<int> selectedColorIndex;
  // A confirm is storing the edit; the panel takes no input meanwhile.
  bool confirming = false;
  // Where the user dragged the panel to; none: its default place.
  std::optional<QPointF> panelPosition;

  bool isRunning() const { return snapshot.has_value(); }

  // Only handwriting is restyled: strokes or glyphs, and nothing else.
  static bool canStyle(const LassoDrawObject& selection);
  // The width all strokes share (within 0.001 of the first); none when
  // they differ or there is no stroke.
  static std::optional<double> resolveSharedStrokeWidth(const DrawPathList& strokes);
  // The colour every stroke and glyph has; none when any differs or there
  // is neither.
  static std::optional<QRgb> resolveSharedSelectionColor(const LassoDrawObject& selection);
  static bool hasDrawPathStyleChanged(const DrawPathList& now, const DrawPathList& before);
  // Only colour counts for glyphs.
  static bool hasGlyphStyleChanged(const std::vector<BeautifiedHandwritingGlyph>& now,
                                   const std::vector<BeautifiedHandwritingGlyph>& before);
};
