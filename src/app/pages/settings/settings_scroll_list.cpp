/*
 * Provides the two halves of a scrolling panel list: the column layout inside the list, and the
 * scroll area that shows it without a background of its own.
 */
#include "pages/settings/settings_scroll_list.h"

#include <QScrollArea>
#include <QVBoxLayout>

QVBoxLayout* settingsListColumn(QWidget& list, bool compact) {
  auto* column = new QVBoxLayout(&list);
  const int side = compact ? 14 : 24;
  column->setContentsMargins(side, compact ? 12 : 18, side, compact ? 12 : 18);
  column->setSpacing(0);
  return column;
}

QScrollArea* settingsScrollList(QWidget* list) {
  auto* scroll = new QScrollArea;
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setWidget(list);
  scroll->viewport()->setAutoFillBackground(false);
  // Has to come after setWidget, which switches the list's background filling on.
  list->setAutoFillBackground(false);
  return scroll;
}
