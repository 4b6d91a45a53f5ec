#pragma once

#include <QDialog>
#include <QImage>
#include <QSizeF>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class PdfViewerController;
class QLabel;
class QPushButton;
class QVBoxLayout;

// The current page as both preview dialogs show it: without its
// expansions, with its objects, in the viewer's colour mode.
struct PageExpansionPreviewPage {
  int pageNumber = 1;
  QString pageKey;
  // Points.
  QSizeF size;
  QImage image;

  // Raises std::runtime_error with the text to show when the viewer is not
  // ready or the page cannot be rendered.
  static QCoro::Task<PageExpansionPreviewPage> loadCurrentAsync(std::shared_ptr<PdfViewerController> viewer);
};

// The full-screen frame of the preview dialogs: a 54-pixel top bar with
// "取消", the title and "完成" over a dark body that shows a spinner while
// the current page loads, the failure when it could not, else the
// dialog's content.
class PageExpansionDialogFrame : public QDialog {
 public:
  using Loader = std::function<QCoro::Task<PageExpansionPreviewPage>()>;

  static constexpr int topBarHeight = 54;

  bool isLoaded() const { return _loaded; }
  std::optional<QString> failure() const { return _failure; }
  QPushButton& doneButton() const { return *_done; }
  // Over the whole window of the parent.
  void showOverWindow();

 protected:
  enum class FailureLook { box, plainText };

  // Starts loading once the event loop runs; a viewer loader by default.
  PageExpansionDialogFrame(QWidget* parent, const QString& title, std::shared_ptr<PdfViewerController> viewer,
                           Loader loader, FailureLook failureLook, bool doneNeedsPage);

  virtual QWidget* buildContent(const PageExpansionPreviewPage& page) = 0;

 private:
  QCoro::Task<void> _loadAsync(Loader loader);
  void _showBody(QWidget* body);
  QWidget* _failureView(const QString& text);

  FailureLook _failureLook;
  bool _loaded = false;
  std::optional<QString> _failure;
  QPushButton* _done;
  QVBoxLayout* _bodyLayout;
  QWidget* _body = nullptr;
};
