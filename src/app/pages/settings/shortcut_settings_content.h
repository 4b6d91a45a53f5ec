#pragma once

#include "models/shortcut_binding.h"

#include <QCoroTask>
#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

class QProgressBar;
class QVBoxLayout;
class SettingsRoundButton;

// The settings panel of the key, stylus-button and pencil shortcuts: the
// stored bindings in their order, each opened in the editor by a tap and
// deleted at once by its button. Every change stores the whole list, which
// makes the open workspaces load it again.
class ShortcutSettingsContent : public QWidget {
 public:
  ShortcutSettingsContent(std::function<void()> back, bool compact, bool narrow, QWidget* parent = nullptr);

  QCoro::Task<> _load();
  QCoro::Task<> _save(QList<ShortcutBinding> bindings);
  // Opens the editor for a new binding (none) or the given one, and saves
  // what it gives: an edited binding moves to the end of the list.
  QCoro::Task<> _edit(std::optional<ShortcutBinding> binding = std::nullopt);

  const QList<ShortcutBinding>& bindings() const { return _bindings; }
  bool isLoading() const { return _loading; }
  bool isSaving() const { return _saving; }
  const std::optional<QString>& errorText() const { return _errorText; }
  SettingsRoundButton* addButton() const { return _add; }

 private:
  void _rebuild();
  QWidget* _buildBody();
  QWidget* _bindingRow(const ShortcutBinding& binding);

  bool _narrow;
  QList<ShortcutBinding> _bindings;
  bool _loading = true;
  bool _saving = false;
  std::optional<QString> _errorText;
  SettingsRoundButton* _add = nullptr;
  QProgressBar* _progress = nullptr;
  QVBoxLayout* _column = nullptr;
  QWidget* _body = nullptr;
};
