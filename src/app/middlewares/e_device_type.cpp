/*
 * Maps a device kind to its text; "pc" covers whatever the switch does not return.
 */
#include "middlewares/e_device_type.h"

QString deviceTypeName(EDeviceType type) {
  switch (type) {
    case EDeviceType::phone:
      return QStringLiteral("phone");
    case EDeviceType::tablet:
      return QStringLiteral("tablet");
    case EDeviceType::pc:
      break;
  }
  return QStringLiteral("pc");
}
