/*
 * Shows a passing label at the bottom of the active window, or logs the command id when there is
 * none.
 */
#include "pages/command/page_edit_refresh_notice.h"

#include <QApplication>
#include <QDebug>
#include <QLabel>
#include <QTimer>

namespace {

constexpr int kShownMs = 4000;

}  // namespace

void showPageEditRefreshFailureNotice(const QString& diagnosticId) {
  // The cast gives null without a widget application, so activeWindow is asked only when one
  // exists.
  QWidget* window = qobject_cast<QApplication*>(QCoreApplication::instance()) ? QApplication::activeWindow() : nullptr;
  if (!window) {
    qDebug().noquote() << QStringLiteral("[PageEdit] command=%1 刷新失败提示已跳过：QApplication::activeWindow 为空")
                              .arg(diagnosticId);
    return;
  }
  auto* notice = new QLabel(QStringLiteral("页面已保存，界面刷新失败，请重新打开文档；仍可撤销本次操作"), window);
  notice->setObjectName(QStringLiteral("pageEditRefreshFailureNotice"));
  notice->setWordWrap(true);
  notice->setMargin(12);
  notice->setAutoFillBackground(true);
  notice->adjustSize();
  notice->move((window->width() - notice->width()) / 2, window->height() - notice->height() - 24);
  notice->show();
  // With the label as context, the timer does nothing if the window has already destroyed it.
  QTimer::singleShot(kShownMs, notice, &QObject::deleteLater);
}
