/*
 * Builds the diagnostics screen and registers a factory for it with the service during static
 * initialization. The title and the message bar stay in place while a stacked layout between them
 * swaps the failure content for the restart page. Both buttons detach coroutines that await the
 * service and touch the page afterwards only if it still exists. The service is held by reference
 * and has to outlive the page.
 */
#include "pages/startup/startup_failure_page.h"

#include "pages/startup/restart_required_page.h"
#include "services/diagnostics/startup_diagnostics_service.h"
#include "toolkit/async/detach.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace {

QLabel* wrappedLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setWordWrap(true);
  return label;
}

QWidget* failurePageFor(StartupDiagnosticsService& service) { return new StartupFailurePage(service); }

}  // namespace

// The comma expression calls setFailureScreen() for its side effect and then yields true, so
// initializing this static member is what registers the factory.
const bool StartupFailurePage::_installed = (StartupDiagnosticsService::setFailureScreen(&failurePageFor), true);

StartupFailurePage::StartupFailurePage(StartupDiagnosticsService& service, QWidget* parent)
    : QWidget(parent), _service(service) {
  setObjectName(QStringLiteral("startupFailurePage"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  auto* title = new QLabel(QStringLiteral("启动诊断"), this);
  title->setObjectName(QStringLiteral("titleBar"));
  title->setAlignment(Qt::AlignCenter);
  title->setMinimumHeight(56);
  QFont titleFont = title->font();
  titleFont.setPointSizeF(titleFont.pointSizeF() * 1.3);
  titleFont.setBold(true);
  title->setFont(titleFont);
  title->setStyleSheet(QStringLiteral("#titleBar { border-bottom: 1px solid palette(mid); }"));
  outer->addWidget(title);

  auto* body = new QWidget(this);
  _pages = new QStackedLayout(body);
  _pages->addWidget(buildFailureContent());
  outer->addWidget(body, 1);

  _messageBar = new QLabel(this);
  _messageBar->setObjectName(QStringLiteral("messageBar"));
  _messageBar->setWordWrap(true);
  _messageBar->setContentsMargins(16, 12, 16, 12);
  _messageBar->setStyleSheet(QStringLiteral("#messageBar { background: #323232; color: white; }"));
  _messageBar->hide();
  outer->addWidget(_messageBar);
}

QWidget* StartupFailurePage::buildFailureContent() {
  auto* scroll = new QScrollArea();
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* content = new QWidget(scroll);
  auto* layout = new QVBoxLayout(content);
  layout->setContentsMargins(20, 20, 20, 20);
  layout->setSpacing(16);
  auto* headline = wrappedLabel(QStringLiteral("应用启动遇到问题，已暂停后续初始化。"), content);
  QFont headlineFont = headline->font();
  headlineFont.setBold(true);
  headline->setFont(headlineFont);
  layout->addWidget(headline);
  auto* summary = wrappedLabel(_service.summary(), content);
  summary->setObjectName(QStringLiteral("summary"));
  summary->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // Plain text keeps the label from interpreting markup characters in the summary as rich text.
  summary->setTextFormat(Qt::PlainText);
  layout->addWidget(summary);
  layout->addWidget(
      wrappedLabel(QStringLiteral("诊断信息仅包含脱敏错误、启动阶段和设备运行信息。请先保留此页面，联网后再重试。"), content));
  auto* upload = new QPushButton(QStringLiteral("上传启动诊断"), content);
  upload->setObjectName(QStringLiteral("uploadButton"));
  connect(upload, &QPushButton::clicked, this, [this] { tk::detach(uploadAsync(), QStringLiteral("the diagnostics upload")); });
  layout->addWidget(upload, 0, Qt::AlignLeft);
  layout->addStretch(1);
  auto* retry = new QPushButton(QStringLiteral("关闭应用后重新打开重试"), content);
  retry->setObjectName(QStringLiteral("retryButton"));
  connect(retry, &QPushButton::clicked, this, [this] { tk::detach(retryAsync(), QStringLiteral("the start-up retry")); });
  layout->addWidget(retry);
  scroll->setWidget(content);
  return scroll;
}

void StartupFailurePage::showMessage(const QString& text) {
  _messageBar->setText(text);
  _messageBar->show();
  // Each message starts its own timer, and the text comparison keeps an older timer from hiding a
  // newer message: with A at 0 ms and B at 3000 ms, A's timer finds B at 4000 ms and leaves it,
  // and B goes at 7000 ms. The bar is the context object, so destroying it cancels the timer.
  QTimer::singleShot(messageBarMs, _messageBar, [bar = _messageBar, text] {
    if (bar->text() == text) bar->hide();
  });
}

QCoro::Task<> StartupFailurePage::uploadAsync() {
  QPointer<StartupFailurePage> self(this);
  const std::optional<QString> eventId = co_await _service.uploadAsync();
  if (!self) co_return;
  showMessage(eventId ? QStringLiteral("服务器已接收诊断，事件编号：") + *eventId
                      : QStringLiteral("未完成上传，报告仍保留在本机。"));
}

QCoro::Task<> StartupFailurePage::retryAsync() {
  QPointer<StartupFailurePage> self(this);
  // If this throws, nothing below runs and the failure content stays on screen.
  co_await _service.allowRetryAsync();
  if (!self) co_return;
  QWidget* current = _pages->currentWidget();
  // The new page goes in at index 1 and becomes current before the old one leaves, so the stack is
  // never empty. Leaving a layout does not delete a widget, hence deleteLater(), which also lets a
  // click handler of the old content finish if it is still on the call stack.
  _pages->addWidget(new RestartRequiredPage());
  _pages->setCurrentIndex(_pages->count() - 1);
  _pages->removeWidget(current);
  current->deleteLater();
}
