#pragma once

#include <QColor>
#include <QPalette>

// The colours the PDF export dialogs share, for the light and the dark theme.
struct PdfExportColors {
  explicit PdfExportColors(const QPalette& palette);

  bool dark = false;
  QColor accent;
  QColor accentWash;
  QColor neutral;
  QColor surface;
  QColor card;
  QColor text;
  QColor secondaryText;
  QColor error;
  QColor badge;
};
