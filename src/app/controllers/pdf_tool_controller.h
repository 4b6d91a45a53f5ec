#pragma once

#include "toolkit/rx/rx.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

class ToolBase;

// The tool host: the one page tool that is current for all document pages
// of the open study set, switched in a fixed order.
class PdfToolController {
 public:
  using ToolPtr = std::shared_ptr<ToolBase>;
  using Listener = std::function<void(const ToolPtr& oldTool, const ToolPtr& newTool)>;

  // The initial tool becomes current and is entered.
  explicit PdfToolController(ToolPtr initialTool);

  // Ignored once closed. leave on the current tool, the new one becomes
  // current, its entry, then the listeners with (old, new); the same tool
  // again runs its leave and entry too.
  void setNewTool(ToolPtr tool);
  // Runs once: the current tool leaves and every listener is dropped.
  void closeCurrentTool();
  bool isClosed() const { return _closed; }
  void onClose() { closeCurrentTool(); }

  // A listener is named by its owner and a key, the way a bound method is
  // one method of one object: registering the same pair again does nothing.
  void addToolChangeListener(const void* owner, const QString& key, Listener listener);
  void removeToolChangeListener(const void* owner, const QString& key);

  tk::Rx<ToolPtr> currentTool;

 private:
  struct Registration {
    const void* owner;
    QString key;
    Listener listener;
  };

  bool _closed = false;
  std::vector<Registration> _changeListeners;
};
