/*
 * Converts binding states to and from their names through a single table built on first use. The
 * table's order must follow the enum, because nameOf uses the value as an index.
 */
#include "models/cloud_study_set_binding_status.h"

#include "models/enum_names.h"

namespace {

const EnumNames<CloudStudySetBindingStatus, 4>& bindingNames() {
  static const EnumNames<CloudStudySetBindingStatus, 4> names({"none", "enabled", "paused", "disabled"});
  return names;
}

}  // namespace

CloudStudySetBindingStatus cloudStudySetBindingStatusFromName(const QString& name) {
  return bindingNames().valueOf(name).value_or(CloudStudySetBindingStatus::none);
}

QString cloudStudySetBindingStatusName(CloudStudySetBindingStatus status) { return bindingNames().nameOf(status); }
