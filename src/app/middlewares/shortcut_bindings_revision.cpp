/*
 * Steps the revision first, then hands listeners the new value.
 */
#include "middlewares/shortcut_bindings_revision.h"

void ShortcutBindingsRevision::increment() { Q_EMIT changed(++_value); }
