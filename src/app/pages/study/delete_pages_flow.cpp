/*
 * Queues deletions and runs each through the same steps: find the active document, ask, run the
 * page command, then restore the zoom. What the user sees can change at each wait, so the host is
 * checked again after the question and after the frame.
 */
#include "pages/study/delete_pages_flow.h"

#include "controllers/document_controller.h"
#include "folira/widgets/pdf_viewer_controller.h"
#include "pages/command/command_manager.h"
#include "base/registered_controller.h"
#include "pages/study/delete_pages_confirm_dialog.h"
#include "pages/study/page_edit_target.h"

#include <QCoroTimer>
#include <QTimer>

DeletePagesFlow::DeletePagesFlow(PageEditHost host, Confirm confirm)
    : _host(std::move(host)), _confirm(confirm ? std::move(confirm) : Confirm([](QWidget* parent, int page) {
        return DeletePagesConfirmDialog::askAsync(new DeletePagesConfirmDialog(parent, page));
      })) {}

QCoro::Task<void> DeletePagesFlow::deleteCurrentPageAsync() {
  // Held across the wait to keep the flow alive; the flow must therefore be owned by a shared_ptr.
  const auto self = shared_from_this();
  co_await self->_chain.run([self] { return self->_deleteInOrderAsync(); });
}

QCoro::Task<void> DeletePagesFlow::_deleteInOrderAsync() {
  const PageEditHost& host = _host;
  if (!host.isShown()) co_return;
  const auto documents = registeredController<DocumentController>();
  const auto commands = registeredController<CommandManager>();
  const auto target = documents ? PageEditTarget::active(*documents) : std::nullopt;
  if (!commands || !target) co_return;
  if (target->pageCount() <= 1) {
    host.showMessage(QStringLiteral("提示"), QStringLiteral("至少保留一页"));
    co_return;
  }
  // Read before the deletion; the target is also fixed here, so the command gets the page number
  // the user was asked about.
  const double zoom = target->viewer->currentZoom();
  if (!co_await _confirm(host.pane(), target->currentPage) || !host.isShown()) co_return;
  if (!co_await commands->commandDeletePageAsync(target->document, target->pageKeys, target->currentPage)) {
    host.showMessage(QStringLiteral("删除失败"), QStringLiteral("页面未删除，请重试并查看日志"));
    co_return;
  }
  // After the frame that shows the deletion.
  QTimer frame;
  frame.setSingleShot(true);
  // A zero timeout fires once control has gone back to the event loop.
  frame.start(0);
  co_await qCoro(frame).waitForTimeout();
  if (host.isShown() && target->viewer->isReady()) {
    co_await target->viewer->setZoom(target->viewer->centerPosition(), zoom);
  }
}
