#pragma once

#include "pages/study/state_machine/toolbar_command.h"
#include "pages/study/tool_bar_helper.h"

#include <QIcon>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

class ToolbarTapBarrier;

// A floating bar of commands with its arrow, laid over the window of its
// context where a placement puts it, and, when asked for, the tap barrier
// that watches the rest of the window.
class CommandToolbarOverlay : public QWidget {
 public:
  using Icons = std::map<QString, QIcon>;

  // Commands named in icons become icon buttons; onBarrierTap may be empty.
  CommandToolbarOverlay(QWidget& context, std::vector<ToolbarCommand> commands, const Icons& icons, QSizeF size,
                        const ToolBarHelper::Placement& placement, std::function<void(const ToolbarCommand&)> onTap,
                        std::function<void()> onBarrierTap);
  ~CommandToolbarOverlay() override;

  // Swatches and icon buttons are squares of the bar's height, text buttons
  // as wide as their text.
  static double estimateCommandToolbarWidth(const std::vector<ToolbarCommand>& commands,
                                            const std::set<QString>& iconNames, double height);

  const std::vector<ToolbarCommand>& commands() const { return _commands; }
  bool hasBarrier() const { return bool(_barrier); }
  // Window coordinates of the bar and of the arrow.
  QRect barGeometry() const { return _bar; }
  QRect arrowGeometry() const { return _arrow; }
  bool arrowUp() const { return _arrowUp; }
  void tap(const ToolbarCommand& command);
  // Hidden at once, taking no more taps, and deleted on the next turn.
  void dismiss();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::vector<ToolbarCommand> _commands;
  std::function<void(const ToolbarCommand&)> _onTap;
  std::unique_ptr<ToolbarTapBarrier> _barrier;
  QRect _bar;
  QRect _arrow;
  bool _arrowUp = true;
};
