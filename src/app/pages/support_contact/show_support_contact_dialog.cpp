/*
 * Loads the contacts before creating the dialog; the QPointer turns null if the asking widget is
 * destroyed meanwhile, and then nothing is shown.
 */
#include "pages/support_contact/show_support_contact_dialog.h"

#include "pages/support_contact/support_contact_dialog.h"
#include "pages/support_contact/support_contact_loader.h"

#include <QPointer>

QCoro::Task<> showSupportContactDialogAsync(QWidget* context) {
  QPointer<QWidget> asking(context);
  SupportInfo info = co_await SupportContactLoader::loadAsync();
  if (!asking) co_return;
  co_await (new SupportContactDialog(std::move(info)))->showAsync();
}
