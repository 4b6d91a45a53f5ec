#pragma once

#include <QScrollArea>

class QVBoxLayout;
class QWidget;

// The column of a panel's list under its header, with the panel's side
// margins.
QVBoxLayout* settingsListColumn(QWidget& list, bool compact);
// The list scrolling vertically on the panel's own background.
QScrollArea* settingsScrollList(QWidget* list);
