#pragma once

// United outlines are computed on a grid of 1/65536 of the stroke's unit,
// far below anything a zoom can show.
inline constexpr double kOutlineGrid = 65536.0;
