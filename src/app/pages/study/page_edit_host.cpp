/*
 * Delivers notices for a pane only while it is visible; messages are joined into one text and take
 * the same path.
 */
#include "pages/study/page_edit_host.h"

#include <QDebug>

void PageEditHost::showNotice(const QString& text) const {
  if (!isShown()) return;
  if (!_showNotice) {
    qDebug().noquote() << QStringLiteral("[PageEdit] ") + text;
    return;
  }
  _showNotice(text);
}

void PageEditHost::showMessage(const QString& title, const QString& message) const {
  showNotice(title + QStringLiteral("：") + message);
}
