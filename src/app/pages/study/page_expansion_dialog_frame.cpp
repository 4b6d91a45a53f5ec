/*
 * Builds the top bar and a body that holds one widget at a time: first the spinner, then the
 * subclass's content or a failure text. Loading is started by a timer, runs as a detached
 * coroutine and ends in _showBody. The two buttons close the dialog through accept and reject,
 * whatever state the loading is in.
 */
#include "pages/study/page_expansion_dialog_frame.h"

#include "folira/pdfium/page_info.h"
#include "folira/widgets/pdf_viewer_controller.h"
#include "pages/study/page_expansion_dialog_geometry.h"
#include "toolkit/async/detach.h"
#include "toolkit/async/outcome.h"
#include "base/stack_trace.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <stdexcept>

namespace {

const QString notReady = QStringLiteral("PDF 尚未加载完成，无法预览扩图");

QPushButton* topBarButton(QWidget* parent, const QString& objectName, const QString& text) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(objectName);
  button->setFlat(true);
  button->setStyleSheet(QStringLiteral("QPushButton { color: white; font-size: 15px; border: none; padding: 6px 14px; }"
                                       "QPushButton:disabled { color: #777777; }"));
  return button;
}

}  // namespace

QCoro::Task<PageExpansionPreviewPage> PageExpansionPreviewPage::loadCurrentAsync(
    std::shared_ptr<PdfViewerController> viewer) {
  // This is a coroutine, so the exception reaches the caller when it awaits the task; _loadAsync
  // turns it into the text in the body.
  if (!viewer || !viewer->isReady() || viewer->pageCount() == 0) throw std::runtime_error(notReady.toStdString());
  const int n = std::clamp(viewer->pageNumber().value_or(1), 1, viewer->pageCount());
  const auto entry = viewer->logicalPages().at(n - 1);
  const QSizeF size = entry->size();
  // The rectangle spans the whole page from its own origin. A page 600 points wide is rendered at
  // 900 / 600 = 1.5.
  const auto image = co_await viewer->renderImage(n, QRectF(QPointF(), size), true,
                                                  page_expansion_geometry::previewRenderScale(size.width()));
  // No image and a null image both count as failure, so a page returned from here has something to
  // draw.
  if (!image || image->isNull()) throw std::runtime_error(QStringLiteral("当前页渲染失败，请稍后重试").toStdString());
  co_return PageExpansionPreviewPage{.pageNumber = n, .pageKey = entry->stablePageKey(), .size = size, .image = *image};
}

PageExpansionDialogFrame::PageExpansionDialogFrame(QWidget* parent, const QString& title,
                                                   std::shared_ptr<PdfViewerController> viewer, Loader loader,
                                                   FailureLook failureLook, bool doneNeedsPage)
    : QDialog(parent), _failureLook(failureLook) {
  setWindowTitle(title);
  setAutoFillBackground(true);
  setStyleSheet(QStringLiteral("PageExpansionDialogFrame, QDialog { background: #303133; }"));
  QPalette dark = palette();
  dark.setColor(QPalette::Window, QColor(0xFF303133));
  setPalette(dark);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* bar = new QWidget(this);
  bar->setFixedHeight(topBarHeight);
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(8, 0, 8, 0);
  auto* cancel = topBarButton(bar, QStringLiteral("page_expansion_cancel"), QStringLiteral("取消"));
  _done = topBarButton(bar, QStringLiteral("page_expansion_done"), QStringLiteral("完成"));
  // With doneNeedsPage the button waits for _loadAsync to enable it, and stays disabled if loading
  // fails.
  _done->setEnabled(!doneNeedsPage);
  auto* heading = new QLabel(title, bar);
  heading->setAlignment(Qt::AlignCenter);
  heading->setStyleSheet(QStringLiteral("color: white; font-size: 16px; font-weight: 600;"));
  row->addWidget(cancel);
  row->addWidget(heading, 1);
  row->addWidget(_done);
  column->addWidget(bar);
  _bodyLayout = new QVBoxLayout;
  _bodyLayout->setContentsMargins(0, 0, 0, 0);
  column->addLayout(_bodyLayout, 1);
  auto* spinner = new QLabel(QStringLiteral("⟳"), this);
  spinner->setObjectName(QStringLiteral("page_expansion_loading"));
  spinner->setAlignment(Qt::AlignCenter);
  spinner->setStyleSheet(QStringLiteral("color: white; font-size: 28px;"));
  _showBody(spinner);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(_done, &QPushButton::clicked, this, &QDialog::accept);
  // The default loader captures the shared pointer, which keeps the viewer alive as long as the
  // loader exists.
  if (!loader) loader = [viewer] { return PageExpansionPreviewPage::loadCurrentAsync(viewer); };
  QPointer<PageExpansionDialogFrame> self(this);
  // Loading must not start inside this constructor: the subclass that implements buildContent is
  // not constructed yet. Once the event loop runs, it is.
  QTimer::singleShot(0, this, [self, loader] {
    if (self) tk::detach(self->_loadAsync(loader), QStringLiteral("loading the expansion preview"));
  });
}

// The loader is taken by value so that the coroutine frame owns it, with its captures, until
// loading has ended.
QCoro::Task<void> PageExpansionDialogFrame::_loadAsync(Loader loader) {
  QPointer<PageExpansionDialogFrame> self(this);
  auto outcome = co_await tk::awaitOutcome(loader());
  // The dialog may have been deleted while the page was rendering, so no member may be touched
  // before this check.
  if (!self) co_return;
  if (!outcome) {
    _failure = StackTrace::message(outcome.error());
    _showBody(_failureView(*_failure));
    co_return;
  }
  const PageExpansionPreviewPage page = std::move(outcome).take();
  // Set before buildContent runs, so isLoaded() is already true inside the override.
  _loaded = true;
  _done->setEnabled(true);
  _showBody(buildContent(page));
}

QWidget* PageExpansionDialogFrame::_failureView(const QString& text) {
  auto* holder = new QWidget(this);
  auto* layout = new QVBoxLayout(holder);
  auto* label = new QLabel(text, holder);
  label->setObjectName(QStringLiteral("page_expansion_failure"));
  label->setAlignment(Qt::AlignCenter);
  label->setWordWrap(true);
  if (_failureLook == FailureLook::box) {
    label->setMaximumWidth(420);
    label->setStyleSheet(
        QStringLiteral("background: #FDECEC; color: #8B1A1A; border-radius: 8px; padding: 14px 18px;"));
  } else {
    label->setStyleSheet(QStringLiteral("color: white;"));
  }
  layout->addWidget(label, 0, Qt::AlignCenter);
  return holder;
}

void PageExpansionDialogFrame::_showBody(QWidget* body) {
  // The old widget is deleted only when control returns to the event loop; the first call has none
  // to replace.
  if (_body) _body->deleteLater();
  _body = body;
  _bodyLayout->addWidget(body, 1);
}

// Sets only the window flag and the geometry and does not show the dialog. Call it before showing,
// because changing window flags hides a visible widget. Without a parent the dialog keeps its
// usual frame and size.
void PageExpansionDialogFrame::showOverWindow() {
  if (QWidget* window = parentWidget() ? parentWidget()->window() : nullptr) {
    setWindowFlag(Qt::FramelessWindowHint);
    setGeometry(window->geometry());
  }
}
