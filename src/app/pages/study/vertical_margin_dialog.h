#pragma once

#include "pages/study/page_expansion_dialog_frame.h"

#include <QCoroTask>

#include <optional>

class QRadioButton;
class VerticalMarginDialogCanvas;

// "上下留白扩展": the current page with handles for the blank space above
// and below it, for the current page alone or for the whole document.
// "完成" is there once the page is shown.
class VerticalMarginDialog : public PageExpansionDialogFrame {
 public:
  enum class Scope { currentPage, wholeDocument };

  struct Result {
    QString pageKey;
    int top = 0;
    int bottom = 0;
    Scope scope = Scope::currentPage;
  };

  VerticalMarginDialog(QWidget* parent, std::shared_ptr<PdfViewerController> viewer, qint64 initialTop,
                       qint64 initialBottom, Loader loader = {});

  // The answer; the dialog deletes itself.
  static QCoro::Task<std::optional<Result>> askAsync(VerticalMarginDialog* dialog);

  int topExpand() const { return _top; }
  int bottomExpand() const { return _bottom; }
  Scope scope() const { return _scope; }
  void setScope(Scope scope);
  std::optional<Result> answer() const;
  // None until the page is shown.
  VerticalMarginDialogCanvas* canvas() const { return _canvas; }

 protected:
  QWidget* buildContent(const PageExpansionPreviewPage& page) override;

 private:
  QWidget* _scopeBar(QWidget* parent);

  int _top;
  int _bottom;
  Scope _scope = Scope::currentPage;
  QString _pageKey;
  VerticalMarginDialogCanvas* _canvas = nullptr;
  QRadioButton* _currentPage = nullptr;
  QRadioButton* _wholeDocument = nullptr;
};
