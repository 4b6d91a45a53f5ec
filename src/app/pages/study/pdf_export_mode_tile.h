#pragma once

#include "services/pdf_document_export_mode.h"

#include <QAbstractButton>

// One export mode to choose: its icon over its label, the accent colour
// and a thicker border while it is the dialog's mode.
class PdfExportModeTile : public QAbstractButton {
 public:
  static constexpr int minimumHeight = 94;

  PdfExportModeTile(QWidget* parent, PdfDocumentExportMode mode, const QString& label, char32_t icon);

  PdfDocumentExportMode mode() const { return _mode; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  PdfDocumentExportMode _mode;
  char32_t _icon;
};
