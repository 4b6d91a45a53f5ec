/*
 * Maps an action of the more-actions menu to its page edit and starts it as a detached task, so
 * run returns without waiting for the edit to end. The label passed along names the task.
 */
#include "pages/study/page_edit_actions.h"

#include "pages/study/add_page_flow.h"
#include "pages/study/delete_pages_flow.h"
#include "pages/study/page_expansion_dialog_flow.h"
#include "toolkit/async/detach.h"

// _host has to stay declared before _deletions, which is built from it.
PageEditActions::PageEditActions(QWidget* pane, PageEditHost::Notice showNotice)
    : _host(pane, std::move(showNotice)), _deletions(std::make_shared<DeletePagesFlow>(_host)) {}

void PageEditActions::run(DocumentToolbar::MoreAction action) {
  using MoreAction = DocumentToolbar::MoreAction;
  switch (action) {
    case MoreAction::exPage:
      tk::detach(AddPageFlow::runAsync(_host), QStringLiteral("adding pages"));
      return;
    case MoreAction::deletePage:
      tk::detach(_deletions->deleteCurrentPageAsync(), QStringLiteral("deleting a page"));
      return;
    case MoreAction::expandPage:
      tk::detach(PageExpansionDialogFlow::showKuotuDialogAsync(_host), QStringLiteral("expanding pages"));
      return;
    case MoreAction::expandPageVertically:
      tk::detach(PageExpansionDialogFlow::showVerticalMarginDialogAsync(_host),
                 QStringLiteral("setting vertical margins"));
      return;
    // Menu actions that aren't page edits are ignored here.
    default:
      return;
  }
}
