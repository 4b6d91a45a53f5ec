#pragma once

#include <QCoroTask>
#include <QString>

class QWidget;

// Asks over the window of context whether something is to be deleted:
// "取消" or the filled "删除". The dialog is named key + "_dialog" and its
// confirm button key + "_confirm".
namespace delete_confirm_dialog {

// True only for "删除"; dismissing the dialog answers no.
QCoro::Task<bool> askAsync(QWidget& context, QString key, QString title, QString text);

}  // namespace delete_confirm_dialog
