/*
 * Builds a row of icon and title whose labels are children of the returned widget and are deleted
 * with it.
 */
#include "pages/study/tool_setting_header.h"

#include <QHBoxLayout>
#include <QLabel>

QWidget* buildToolSettingHeader(const QIcon& icon, const QString& title, QWidget* parent) {
  auto* header = new QWidget(parent);
  header->setObjectName(QStringLiteral("tool_setting_header"));
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(0, 0, 0, 4);
  row->setSpacing(8);
  auto* picture = new QLabel(header);
  picture->setPixmap(icon.pixmap(24, 24));
  row->addWidget(picture);
  auto* label = new QLabel(title, header);
  label->setObjectName(QStringLiteral("tool_setting_title"));
  QFont font = label->font();
  // Scales the label's own size, so 10 points become 13.5; this needs a font sized in points, not
  // pixels.
  font.setPointSizeF(font.pointSizeF() * 1.35);
  font.setBold(true);
  label->setFont(font);
  row->addWidget(label, 1);
  return header;
}
