#pragma once

#include <QCoroTask>
#include <QDialog>

// Asks before the current page is deleted with the notes on it. Only
// "删除" confirms; "取消" and every other way of closing do not.
class DeletePagesConfirmDialog : public QDialog {
 public:
  static constexpr int maxWidth = 330;

  DeletePagesConfirmDialog(QWidget* parent, int pageNumber);

  // The dialog deletes itself.
  static QCoro::Task<bool> askAsync(DeletePagesConfirmDialog* dialog);

  bool confirmed() const { return _confirmed; }
  void confirm();

 private:
  bool _confirmed = false;
};
