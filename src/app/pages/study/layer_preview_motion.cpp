/*
 * Animates a row from its former place to its new one by moving the widget itself, with the
 * layout's position as the end point.
 */
#include "pages/study/layer_preview_motion.h"

#include <QEasingCurve>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

namespace LayerPreviewMotion {

void slide(QWidget& entry, int fromIndex, int toIndex) {
  const QString name = QStringLiteral("layer_preview_slide");
  // Found by object name, so other animations of the row are left alone.
  for (auto* running : entry.findChildren<QVariantAnimation*>(name, Qt::FindDirectChildrenOnly)) {
    running->stop();
    running->deleteLater();
  }
  // Going from index 2 to 0 gives 136, so the row starts 136 pixels below its new place and rises.
  const int offset = (fromIndex - toIndex) * rowExtent;
  if (offset == 0) return;
  // Read before the row is shifted, since each step adds its offset to this fixed top.
  const int laidTop = entry.y();
  auto* animation = new QVariantAnimation(&entry);
  animation->setObjectName(name);
  animation->setStartValue(double(offset));
  animation->setEndValue(0.0);
  animation->setDuration(durationMs);
  animation->setEasingCurve(QEasingCurve::OutCubic);
  QObject::connect(animation, &QVariantAnimation::valueChanged, &entry,
                   [row = QPointer<QWidget>(&entry), laidTop](const QVariant& value) {
                     if (row) row->move(row->x(), laidTop + int(std::lround(value.toDouble())));
                   });
  entry.move(entry.x(), laidTop + offset);
  animation->start(QAbstractAnimation::DeleteWhenStopped);
}

}  // namespace LayerPreviewMotion
