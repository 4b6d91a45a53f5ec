#pragma once

#include <QString>
#include <optional>

// How strongly the scheduler's intervals are shortened; stored by name.
enum class ReviewIntensity { standard, enhanced, highFrequency, custom };

QString toString(ReviewIntensity intensity);
// The intensity whose name equals the text exactly.
std::optional<ReviewIntensity> reviewIntensityFromName(const QString& name);
