#pragma once

#include "pages/study/page_expansion_dialog_frame.h"

#include <QCoroTask>

#include <optional>

class PageExpansionDialogPreview;

// "扩图预览": the current page between two lines that the user drags to
// set the left and right expansions of the document. "完成" answers the
// values, also unchanged ones and when the page could not be shown.
class PageExpansionDialog : public PageExpansionDialogFrame {
 public:
  struct Result {
    int kuotuLeft = 0;
    int kuotuRight = 0;
  };

  // Stored values start clamped into [0, the largest expansion].
  PageExpansionDialog(QWidget* parent, std::shared_ptr<PdfViewerController> viewer, qint64 initialLeft,
                      qint64 initialRight, Loader loader = {});

  // The answer; the dialog deletes itself.
  static QCoro::Task<std::optional<Result>> askAsync(PageExpansionDialog* dialog);

  int leftExpand() const { return _left; }
  int rightExpand() const { return _right; }
  void setExpansions(int left, int right);
  std::optional<Result> answer() const;
  // None until the page is shown.
  PageExpansionDialogPreview* preview() const { return _preview; }

 protected:
  QWidget* buildContent(const PageExpansionPreviewPage& page) override;

 private:
  int _left;
  int _right;
  PageExpansionDialogPreview* _preview = nullptr;
};
