/*
 * Converts intensities to stored names and back through one table, built on first use.
 */
#include "models/review_intensity.h"

#include "models/enum_names.h"

namespace {

const EnumNames<ReviewIntensity, 4>& names() {
  // Keep the names in enumerator order, as nothing else pairs them.
  static const EnumNames<ReviewIntensity, 4> table({QStringLiteral("standard"), QStringLiteral("enhanced"),
                                                    QStringLiteral("highFrequency"), QStringLiteral("custom")});
  return table;
}

}  // namespace

QString toString(ReviewIntensity intensity) { return names().nameOf(intensity); }

std::optional<ReviewIntensity> reviewIntensityFromName(const QString& name) { return names().valueOf(name); }
