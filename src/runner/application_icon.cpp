/*
 * Builds one QIcon from square PNG resources, 16 to 256 pixels; kSizes drives both the file names
 * and sizes().
 */
#include "runner/application_icon.h"

#include <array>

namespace {

constexpr std::array kSizes{16, 24, 32, 48, 64, 128, 256};

}  // namespace

std::span<const int> ApplicationIcon::sizes() { return kSizes; }

QIcon ApplicationIcon::icon() {
  QIcon icon;
  for (const int side : kSizes) icon.addFile(QStringLiteral(":/runner/icons/app_icon_%1.png").arg(side), QSize(side, side));
  return icon;
}
