#pragma once

#include <cmath>

// A zoom, scale or size that is safe to divide by and to multiply with.
inline bool isFinitePositive(double value) { return std::isfinite(value) && value > 0; }
