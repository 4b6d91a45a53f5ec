#pragma once

#include "models/draw_tool_type.h"
#include "controllers/infinite_canvas_tool_type.h"
#include "toolkit/rx/subscription.h"

#include <QCoroTask>
#include <QPointF>
#include <QWidget>

#include <map>
#include <optional>
#include <vector>

class CardEditDialog;
class QFrame;
class QToolButton;

// The tools of the card editor's canvases, in tool bar order.
enum class _CardCanvasTool { pen, ballPointPen, marker, eraser, text, picture, lasso, tape, camera };

struct _CardCanvasToolInfo {
  _CardCanvasTool tool;
  QString label;
  // The object name of its button.
  QString key;
};

// The card editor's header tool bar: undo and redo of the one history,
// the stylus or finger input mode, and the nine canvas tools, which act on
// the editor's own tool state and save it at once. A second tap on a
// selected tool with settings opens its panel under the button.
class CardCanvasToolbar : public QWidget {
 public:
  static constexpr double buttonSize = 35;
  static constexpr double panelWidth = 300;

  static const std::vector<_CardCanvasToolInfo>& tools();

  CardCanvasToolbar(CardEditDialog& editor, QWidget* parent);

  void refresh();
  QCoro::Task<void> _handleCardCanvasToolTapAsync(_CardCanvasTool tool);
  bool _isCardCanvasToolSelected(_CardCanvasTool tool) const;
  static bool _usesCompactCanvasToolSetting(_CardCanvasTool tool);
  std::optional<_CardCanvasTool> openToolSetting() const { return _openCanvasToolSetting; }
  QToolButton* button(_CardCanvasTool tool) const;

 private:
  void _toggleCanvasToolSetting(_CardCanvasTool tool);
  void _showCanvasToolSetting(_CardCanvasTool tool);
  void _hideCanvasToolSetting();
  QWidget* _buildCanvasToolSettingPanel(_CardCanvasTool tool);
  void _persistCardCanvasToolSettings();
  void _toggleCardCanvasDrawMode();
  QToolButton* _buildHistoryToolbarButton(const QString& key, const QString& tooltip);

  CardEditDialog& _editor;
  QToolButton* _undo = nullptr;
  QToolButton* _redo = nullptr;
  QToolButton* _drawMode = nullptr;
  std::vector<QFrame*> _dividers;
  std::map<_CardCanvasTool, QToolButton*> _canvasToolButtons;
  std::optional<_CardCanvasTool> _openCanvasToolSetting;
  std::vector<tk::Subscription> _watchers;
};
