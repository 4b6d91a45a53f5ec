/*
 * Answers questions about a lasso selection without changing it: whether it can be restyled, which
 * width or colour its items share, and whether its strokes or glyphs differ in style from an
 * earlier copy. Widths are compared with a small tolerance, colours exactly, alpha included.
 */
#include "pages/study/state_machine/lasso_style_edit.h"

#include <cmath>

namespace {

constexpr double sameWidth = 0.001;

}  // namespace

bool LassoStyleEdit::canStyle(const LassoDrawObject& selection) {
  return (!selection.drawPaths.empty() || !selection.glyphs.empty()) && selection.textOrPictures.empty() &&
         selection.tapes.empty();
}

std::optional<double> LassoStyleEdit::resolveSharedStrokeWidth(const DrawPathList& strokes) {
  if (strokes.empty()) return std::nullopt;
  const double first = strokes.front()->baseStrokeWidth;
  // Each width is measured against the first, not against its neighbours: 1.0, 1.0009 and 0.9992
  // count as shared and give 1.0.
  for (const auto& stroke : strokes)
    if (std::abs(stroke->baseStrokeWidth - first) > sameWidth) return std::nullopt;
  return first;
}

std::optional<QRgb> LassoStyleEdit::resolveSharedSelectionColor(const LassoDrawObject& selection) {
  std::vector<QRgb> colors;
  for (const auto& stroke : selection.drawPaths) colors.push_back(stroke->color);
  for (const auto& glyph : selection.glyphs) colors.push_back(glyph.color);
  if (colors.empty()) return std::nullopt;
  for (QRgb color : colors)
    if (color != colors.front()) return std::nullopt;
  return colors.front();
}

bool LassoStyleEdit::hasDrawPathStyleChanged(const DrawPathList& now, const DrawPathList& before) {
  if (now.size() != before.size()) return true;
  // Strokes are paired by index, so the same strokes in another order can count as changed.
  for (std::size_t i = 0; i < now.size(); ++i) {
    if (now[i]->color != before[i]->color) return true;
    if (std::abs(now[i]->baseStrokeWidth - before[i]->baseStrokeWidth) > sameWidth) return true;
  }
  return false;
}

bool LassoStyleEdit::hasGlyphStyleChanged(const std::vector<BeautifiedHandwritingGlyph>& now,
                                          const std::vector<BeautifiedHandwritingGlyph>& before) {
  if (now.size() != before.size()) return true;
  for (std::size_t i = 0; i < now.size(); ++i)
    if (now[i].color != before[i].color) return true;
  return false;
}
