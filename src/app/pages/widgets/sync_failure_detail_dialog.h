#pragma once

#include "pages/home/home_dialog.h"

#include <QCoroTask>

#include <optional>

// Why a study set's sync failed: the reason, and when known the error code
// and the technical detail, all selectable, in an area that scrolls.
class SyncFailureDetailDialog : public HomeDialog {
 public:
  static constexpr int maxContentWidth = 420;
  static constexpr int maxContentHeight = 320;

  // The texts come trimmed; a blank code or detail has no section.
  SyncFailureDetailDialog(const QString& message, const QString& code, const QString& detail,
                          QWidget* parent = nullptr);
};

// Shows the dialog and ends when it has closed; a blank message shows
// nothing, whatever the code and detail.
QCoro::Task<> showSyncFailureDetailDialogAsync(QString message, std::optional<QString> code = std::nullopt,
                                               std::optional<QString> detail = std::nullopt);
