// Links stored in the PDF file: a destination inside the document moves
// the view there; an address opens, after the user confirmed it, only when
// it is a web or mail address. Logs name the address by scheme and host.
#include "controllers/document_controller.h"
#include "folira/widgets/pdf_viewer_controller.h"
#include "base/registered_controller.h"
#include "pages/study/pdf_external_link.h"
#include "pages/study/pdf_view.h"
#include "toolkit/async/detach.h"
#include "toolkit/async/error_router.h"
#include "base/stack_trace.h"

#include <QCoroSignal>
#include <QDesktopServices>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace {

// Bounds in logical pixels for the fixed dialog width worked out in externalLinkDialog.
constexpr int linkDialogMinWidth = 280;
constexpr int linkDialogMaxWidth = 420;

// Builds the dialog without showing it. Only 继续访问 accepts; the × and 取消 both reject, as Escape
// does in any QDialog. The dialog deletes itself once closed, so a caller must not hold a plain
// pointer to it beyond that.
QDialog* externalLinkDialog(QWidget* parent, const QUrl& url) {
  auto* dialog = new QDialog(parent);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowTitle(QStringLiteral("即将打开外部链接"));
  const int screenWidth = parent->screen() ? parent->screen()->availableGeometry().width() : linkDialogMaxWidth;
  // Leaves 16 pixels on each side of a narrow screen: 360 wide gives 328, 300 gives 268 and is
  // raised to 280, 1920 is cut to 420. A parent without a screen falls back to 420 above and so
  // gets 388.
  dialog->setFixedWidth(std::clamp(screenWidth - 32, linkDialogMinWidth, linkDialogMaxWidth));
  auto* layout = new QVBoxLayout(dialog);
  auto* title = new QHBoxLayout;
  auto* icon = new QLabel(QStringLiteral("⚠"), dialog);
  title->addWidget(icon);
  title->addWidget(new QLabel(QStringLiteral("即将打开外部链接"), dialog), 1);
  auto* close = new QPushButton(QStringLiteral("×"), dialog);
  close->setToolTip(QStringLiteral("关闭"));
  close->setFlat(true);
  QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::reject);
  title->addWidget(close);
  layout->addLayout(title);
  layout->addWidget(new QLabel(QStringLiteral("该链接将交给系统默认应用打开，请确认目标地址："), dialog));
  auto* address = new QTextBrowser(dialog);
  address->setObjectName(QStringLiteral("externalLinkAddress"));
  // Set as plain text, so that markup inside an address is shown and not interpreted. An address
  // taller than the height below scrolls.
  address->setPlainText(PdfExternalLink::displayText(url));
  address->setMaximumHeight(72);
  layout->addWidget(address);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  auto* cancel = new QPushButton(QStringLiteral("取消"), dialog);
  auto* proceed = new QPushButton(QStringLiteral("继续访问"), dialog);
  QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
  QObject::connect(proceed, &QPushButton::clicked, dialog, &QDialog::accept);
  buttons->addWidget(cancel);
  buttons->addWidget(proceed);
  layout->addLayout(buttons);
  return dialog;
}

}  // namespace

// A call counts as a repeat only when both flags are set; with just one of them the link is still
// opened.
void PdfView::handleNativeLink(const PdfLink& link, PdfPointerDeviceKind kind) {
  if (_nativeLinkHandled && _toolCancelledForNativeLink) {
    qInfo().noquote() << QStringLiteral("[PdfNativeLink] duplicate callback suppressed kind=%1 url=%2 dest=%3")
                             .arg(static_cast<int>(kind))
                             .arg(PdfExternalLink::describeForLog(link.url ? link.url->toString() : QString()))
                             .arg(link.dest ? QStringLiteral("true") : QStringLiteral("false"));
    return;
  }
  _nativeLinkHandled = true;
  if (!_toolCancelledForNativeLink) _cancelToolForNativeLink();
  // The opening runs on after this method returns. The coroutine takes its own copy of the link,
  // so the caller's reference need not last.
  tk::detach(_openNativeLinkAsync(link), QStringLiteral("opening a PDF link"));
}

// A destination wins over an address when a link has both; a link with neither is only logged.
QCoro::Task<void> PdfView::_openNativeLinkAsync(PdfLink link) {
  if (link.dest) {
    co_await _goToLinkDestinationAsync(*link.dest);
    co_return;
  }
  if (!link.url) {
    qInfo().noquote() << QStringLiteral("PDF 原生链接没有目标: ") + _settings.filePathName;
    co_return;
  }
  co_await _openExternalLinkAsync(link.url->toString());
}

// Recorded in the view history, so that going back returns to the link.
QCoro::Task<void> PdfView::_goToLinkDestinationAsync(PdfDest dest) {
  // The shared pointer keeps the controller alive until the move is done, whatever becomes of the
  // view's own member.
  const std::shared_ptr<PdfViewerController> controller = _controller;
  // A lambda coroutine reads its captures from the lambda object, which therefore has to outlive
  // the task; as a named local it lasts over either await below.
  const auto navigation = [controller, dest]() -> QCoro::Task<void> { co_await controller->goToDest(dest); };
  if (const auto documents = registeredController<DocumentController>())
    co_await documents->recordViewNavigationAsync(navigation);
  else
    co_await navigation();
}

// The view can be destroyed while the user decides, so members are touched after the await only
// when self is still set. Exceptions end here as a log line and a message.
QCoro::Task<void> PdfView::_openExternalLinkAsync(QString address) {
  const QPointer<PdfView> self(this);
  const QString described = PdfExternalLink::describeForLog(address);
  try {
    const std::optional<QUrl> url = PdfExternalLink::launchableUrl(address);
    if (!url) {
      qWarning().noquote() << QStringLiteral("[PdfNativeLink] external URL refused: ") + described;
      _showPdfLinkError(QStringLiteral("无法打开链接，请检查系统浏览器或应用是否可用。"));
      co_return;
    }
    const bool confirmed = co_await _confirmExternalUrlAsync(*url);
    // A view that is gone counts as a refusal: nothing is launched without it.
    if (!self || !confirmed) {
      qInfo().noquote() << QStringLiteral("[PdfNativeLink] external URL cancelled: ") + described;
      co_return;
    }
    const bool launched = _environment.launchUrl ? _environment.launchUrl(*url) : QDesktopServices::openUrl(*url);
    if (!launched && self) _showPdfLinkError(QStringLiteral("无法打开链接，请检查系统浏览器或应用是否可用。"));
  } catch (...) {
    qWarning().noquote() << QStringLiteral("打开 PDF 外部链接失败: %1, error=%2\n%3")
                                .arg(described, StackTrace::message(std::current_exception()), StackTrace::current());
    if (self) self->_showPdfLinkError(QStringLiteral("打开链接失败，请稍后重试。"));
  }
}

// A confirmExternalUrl set in the environment takes the place of the dialog altogether.
QCoro::Task<bool> PdfView::_confirmExternalUrlAsync(QUrl url) {
  if (_environment.confirmExternalUrl) co_return co_await _environment.confirmExternalUrl(this, url);
  QPointer<QDialog> dialog = externalLinkDialog(this, url);
  dialog->open();
  // open() returns at once, and this await waits for the user. The answer is taken from the
  // signal's argument, so the dialog is not read after it closed.
  const auto result = co_await qCoro(dialog.data(), &QDialog::finished);
  co_return result == QDialog::Accepted;
}

// Without a showMessage in the environment the text is dropped.
void PdfView::_showPdfLinkError(const QString& message) {
  if (_environment.showMessage) _environment.showMessage(message);
}
