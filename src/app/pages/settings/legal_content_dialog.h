#pragma once

#include "models/legal_document_type.h"
#include "pages/settings/legal_section_data.h"
#include "pages/settings/settings_dialog.h"

#include <QAbstractButton>
#include <QCoroTask>
#include <QSize>

class QScrollArea;

// A legal document in a dialog: its title with a close button, and below
// it a framed, scrolling column of its sections with the scrollbar always
// shown.
class LegalContentDialog : public SettingsDialog {
 public:
  LegalContentDialog(const QString& title, const QList<LegalSectionData>& sections, QWidget* parent = nullptr);

  // The largest size of the dialog in a window of that size.
  static QSize maximumSizeFor(QSize window);
  QScrollArea* body() const { return _scroll; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  QString extraStyleSheet() const override;

 private:
  QScrollArea* _scroll;
};

// A square button with the close icon in the accent blue.
class DialogCloseIconButton : public QAbstractButton {
 public:
  explicit DialogCloseIconButton(QWidget* parent = nullptr);

  QSize sizeHint() const override { return {36, 36}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// The document's dialog over the root window, however it was asked for.
QCoro::Task<> showAppLegalDialog(LegalDocumentType type);
// The same without waiting for it to close, for a row's tap.
void showLegalDialog(LegalDocumentType type);
