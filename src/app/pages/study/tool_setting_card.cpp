/*
 * Sets one content widget inside a margin and paints a rounded card behind it. The painting is a
 * static function, so another widget can draw the same card, but it must be called from that
 * widget's paintEvent.
 */
#include "pages/study/tool_setting_card.h"

#include "pages/study/tool_bar_helper.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

ToolSettingCard::ToolSettingCard(QWidget* content, QWidget* parent) : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(10, 8, 10, 8);
  // Adding the content to the layout makes the card its parent and owner.
  column->addWidget(content);
}

void ToolSettingCard::paintCard(QWidget& widget) {
  QPainter painter(&widget);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(ToolBarHelper::toolSettingCardColor(widget));
  painter.drawRoundedRect(QRectF(widget.rect()), cornerRadius, cornerRadius);
}

QLabel* ToolSettingCard::sectionLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QStringLiteral("tool_setting_section"));
  QFont font = label->font();
  font.setWeight(QFont::DemiBold);
  label->setFont(font);
  return label;
}

void ToolSettingCard::paintEvent(QPaintEvent*) { paintCard(*this); }
