#pragma once

#include <QColor>
#include <QIcon>
#include <QRectF>

class QPainter;

// Glyphs of the icon font that the home screens draw, and how to draw them.
namespace HomeIcon {

inline constexpr char32_t search = 0xe8b6, add = 0xe145, school = 0xe80c, lockOutline = 0xe899,
                          expandMore = 0xe5cf, gridView = 0xe9b0, viewList = 0xe8ef, schedule = 0xe8b5,
                          calendarToday = 0xe935, arrowDownward = 0xe5db,
                          arrowUpward = 0xe5d8, check = 0xe5ca, checkCircle = 0xe86c, errorOutline = 0xe001,
                          repeat = 0xe040, cloudSync = 0xeb5a, deleteOutline = 0xe92e, personOutline = 0xe7ff,
                          localActivity = 0xe53f, settings = 0xe8b8, notificationsNone = 0xe7f5,
                          pictureAsPdf = 0xe415, fileUpload = 0xe2c6, renameOutline = 0xe9a2,
                          autoStories = 0xe666, dragHandle = 0xe25d, radioButtonUnchecked = 0xe836,
                          textFormat = 0xe165;

// The glyph centred in box, as large as the box's shorter side.
void paint(QPainter& painter, const QRectF& box, char32_t glyph, const QColor& color);
// The glyph with a small arrow glyph at its lower right, as the sort orders
// show their direction; without an arrow (0) the glyph alone.
void paintWithArrow(QPainter& painter, const QRectF& box, char32_t glyph, char32_t arrow, const QColor& color);
// The glyph as an icon of size logical pixels, sharp on any screen.
QIcon icon(char32_t glyph, int size, const QColor& color);

}  // namespace HomeIcon
