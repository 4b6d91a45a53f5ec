#pragma once

#include "pages/study/document_toolbar.h"
#include "pages/study/page_edit_host.h"

#include <memory>

class DeletePagesFlow;

// The page edits of a document pane's more-actions menu: adding and
// deleting pages and the two expansion dialogs, each over the active
// document, each run on its own.
class PageEditActions {
 public:
  PageEditActions(QWidget* pane, PageEditHost::Notice showNotice);

  void run(DocumentToolbar::MoreAction action);

 private:
  PageEditHost _host;
  std::shared_ptr<DeletePagesFlow> _deletions;
};
