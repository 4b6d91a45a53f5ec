#pragma once

#include "database/models/draw_path.h"

#include <QRectF>

// Points per millimetre: the widthScale of strokes on PDF pages.
inline constexpr double pointsPerMillimetre = 2.834645669291339;

// The rectangle a stroke's ink can cover, in the stroke's document space
// (its point rectangle moved by its offset). widthScale turns the stroke's
// millimetre width into the units of its coordinates. preciseFountain false
// takes the one-pass estimate for fountain strokes too.
QRectF strokeBounds(const DrawPath& stroke, bool preciseFountain = true, double widthScale = 1.0);
