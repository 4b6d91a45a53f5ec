#pragma once

#include "folira/widgets/pdf_viewer_controller.h"

#include <QWidget>

#include <memory>

class QLabel;
class QLineEdit;
class QToolButton;

// Previous page, the page field with the page count, and next page of the
// active viewer; hidden while that viewer is not ready.
class DocumentPageNavigation : public QWidget {
 public:
  static constexpr int minimumFieldWidth = 30;

  explicit DocumentPageNavigation(QWidget* parent);
  ~DocumentPageNavigation() override;

  void setController(std::shared_ptr<PdfViewerController> controller);
  // Goes to the typed page, clamped to the document; text that is no
  // number does nothing.
  void submit();
  void refresh();

  QLineEdit& pageField() const { return *_field; }

 protected:
  void changeEvent(QEvent* event) override;

 private:
  int _currentPage() const;
  void _fitFieldTo(int pageCount);
  void _goToPage(int page);
  void _refreshIcons();

  std::shared_ptr<PdfViewerController> _controller;
  PdfViewerControllerListener _listener;
  QToolButton* _previous;
  QLineEdit* _field;
  QLabel* _count;
  QToolButton* _next;
};
