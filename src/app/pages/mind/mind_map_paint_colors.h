#pragma once

#include <QColor>

// The colours the mind-map layers share.
namespace MindMapPaintColors {
inline const QColor grey = QColor::fromRgba(0xFF9E9E9E);
inline const QColor red = QColor::fromRgba(0xFFF44336);
inline const QColor blue = QColor::fromRgba(0xFF2196F3);
inline const QColor white = QColor::fromRgba(0xFFFFFFFF);
inline const QColor reviewBadge = QColor::fromRgba(0xFF0F9D58);

// The card's colour, grey without a card.
inline QColor cardColor(const quint32* argb) { return argb ? QColor::fromRgba(*argb) : grey; }
}  // namespace MindMapPaintColors
