#pragma once

#include <QColor>
#include <QIcon>

// Pictograms of tool setting panels that neither the toolbar nor the
// workspace has.
enum class ToolSettingIcon { sun, camera, line, square };

QIcon toolSettingIcon(ToolSettingIcon icon, const QColor& color, int size = 24);
