#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

class QWidget;

// The colour of the tool's icon in a panel's header.
inline const QColor toolSettingHeaderIconColor = QColor::fromRgba(0xFFFF7A1A);

// The first row of a tool setting panel: the tool's icon (drawn in
// toolSettingHeaderIconColor by the caller) and the title in large bold type.
QWidget* buildToolSettingHeader(const QIcon& icon, const QString& title, QWidget* parent = nullptr);
