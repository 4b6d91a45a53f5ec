#pragma once

#include "pages/study/page_edit_host.h"
#include "toolkit/async/serial_queue.h"

#include <QCoroTask>

#include <functional>
#include <memory>

// Deletes the current page of the active PDF document after the user
// confirmed, as one undoable page command; a document keeps at least one
// page. Requests run one after another, each asking for the page that is
// current when its turn comes; a failed one does not stop the next. Once
// the deletion is drawn the viewer gets its zoom of before back.
class DeletePagesFlow : public std::enable_shared_from_this<DeletePagesFlow> {
 public:
  // True when the user confirmed the deletion of page n.
  using Confirm = std::function<QCoro::Task<bool>(QWidget* parent, int pageNumber)>;

  explicit DeletePagesFlow(PageEditHost host, Confirm confirm = {});

  // Queues one deletion and completes when it has ended; keeps the flow
  // alive until then.
  QCoro::Task<void> deleteCurrentPageAsync();

 private:
  QCoro::Task<void> _deleteInOrderAsync();

  PageEditHost _host;
  Confirm _confirm;
  tk::SerialQueue _chain;
};
