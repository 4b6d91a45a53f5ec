#pragma once

#include <QtGlobal>

namespace tk::fsrs {

// Review times are UTC milliseconds; a day is always this long in them.
inline constexpr qint64 kMillisPerDay = 86'400'000;

}  // namespace tk::fsrs
