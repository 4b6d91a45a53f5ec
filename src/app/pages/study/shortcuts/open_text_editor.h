#pragma once

#include "pages/study/shortcuts/shortcut_input_scope.h"

// One canvas text editor that is open: while any lives, the workspace's
// shortcuts rest and every key, Ctrl+Z and Ctrl+Y among them, reaches the
// editor's text.
class OpenTextEditor {
 public:
  OpenTextEditor() { ShortcutInputScope::setTextEditorCount(ShortcutInputScope::textEditorCount() + 1); }
  ~OpenTextEditor() { ShortcutInputScope::setTextEditorCount(ShortcutInputScope::textEditorCount() - 1); }
  OpenTextEditor(const OpenTextEditor&) = delete;
  OpenTextEditor& operator=(const OpenTextEditor&) = delete;
};
