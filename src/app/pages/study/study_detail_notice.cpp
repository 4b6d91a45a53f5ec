/*
 * Shows a timed message as a child label of a host widget. The static show creates, places and
 * raises it and starts its removal timer; an event filter on the host places it again on resize.
 */
#include "pages/study/study_detail_notice.h"

#include <QEvent>
#include <QTimer>

StudyDetailNotice::StudyDetailNotice(QWidget& host, const QString& message) : QLabel(message, &host) {
  setObjectName(QStringLiteral("study_detail_notice"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAlignment(Qt::AlignCenter);
  setWordWrap(true);
  setStyleSheet(QStringLiteral("background: rgba(30, 36, 48, 230); color: white; border-radius: 10px;"
                               "padding: 10px 18px; font-size: 13px;"));
  host.installEventFilter(this);
}

StudyDetailNotice* StudyDetailNotice::show(QWidget& host, const QString& message, int durationMs) {
  auto* notice = new StudyDetailNotice(host, message);
  notice->place();
  notice->QLabel::show();
  notice->raise();
  QTimer::singleShot(durationMs, notice, &QObject::deleteLater);
  return notice;
}

void StudyDetailNotice::place() {
  const QWidget& host = *parentWidget();
  // A host 1000 wide gives width 420 at x = 290; one 300 wide gives 252 at x = 24. Below 168 the
  // width stays at 120.
  const int width = std::min(420, std::max(120, host.width() - 48));
  setFixedWidth(width);
  adjustSize();
  move((host.width() - width) / 2, std::max(0, host.height() - height() - 48));
}

bool StudyDetailNotice::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) place();
  return QLabel::eventFilter(watched, event);
}
