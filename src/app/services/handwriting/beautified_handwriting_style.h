#pragma once

#include <QRgb>
#include <QString>

#include <optional>

// How the glyphs of one beautification are set.
struct BeautifiedHandwritingStyle {
  QString fontFamily;
  double fontSize;
  // The line advance as a multiple of a line's height.
  double lineHeight;
  // A ratio or an absolute gap, as the layout call says.
  double charSpacing;
  QRgb color;

  struct Changes {
    std::optional<double> charSpacing;
    std::optional<QString> fontFamily;
    std::optional<double> fontSize;
    std::optional<double> lineHeight;
  };
  BeautifiedHandwritingStyle copyWith(const Changes& changes) const {
    return {changes.fontFamily.value_or(fontFamily), changes.fontSize.value_or(fontSize),
            changes.lineHeight.value_or(lineHeight), changes.charSpacing.value_or(charSpacing), color};
  }
};
