#pragma once

#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QStringList>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class CommandManager;
class MindMapControllerImpl;
class PdfCardController;
#include "pages/study/floating_tool_bar.h"
struct MindNode;
struct DocCardWithDetail;
struct DocCardContentEx;

// The mind map's toolbar buttons and the toolbars they open: boards,
// deletion choosers, the list of a node's extracts. Every edit runs as a
// command; an action that lacks its node, board, card or spot does nothing.
class MindMapMachine {
 public:
  struct OverlayCallbacks {
    std::function<void()> hideCanvasOverlays;
    std::function<void()> clearCanvasOverlaySelection;
    std::function<bool()> hasCanvasOverlaySelection;
  };
  struct ToolBarPlacement {
    bool below = false;
    QPointF toolbar;
    QPointF arrow;
  };
  static constexpr double arrowWidth = 16;
  static constexpr double arrowHeight = 8;
  static constexpr QSizeF boardSize{520, 320};
  static constexpr quint32 boardFillColor = 0x66FFE8A3;

  // notice shows a short message to the user.
  MindMapMachine(OverlayCallbacks overlays, std::function<void(const QString&)> notice);
  ~MindMapMachine();

  // Carries out one toolbar button; context hosts the toolbars it opens.
  QCoro::Task<> _handdleNodeToolTapAsync(QPointer<QWidget> context, QString label);
  // Above the anchor when it fits below the top inset, else below; kept 8
  // inside the screen's sides; the arrow in the middle of the covered part.
  static ToolBarPlacement _calculateToolBarPos(QSizeF screen, double topInset, const QRectF& anchor, QSizeF size);
  // The ids below the node, deepest level first, each level left to right.
  static QStringList _descendantNodeIdsDeepestFirst(const MindNode& node);
  static QStringList _descendantCardIdsDeepestFirst(const MindNode& node);
  static std::vector<std::shared_ptr<DocCardContentEx>> _extractContents(const DocCardWithDetail& card);

  void hideToolbar() { _hideToolbar(); }
  void _hideToolbar();
  // The toolbar shown now, if any.
  const FloatingToolBar* toolbar() const { return _toolbarEntry; }

  std::optional<QPointF> pendingCanvasPoint;

 private:
  QCoro::Task<> _handleBackgroundBoardToolTapAsync(QPointer<QWidget> context);
  QCoro::Task<> _handleCreateBackgroundBoardAsync(QPointer<QWidget> context);
  QCoro::Task<> _focusSelectedNodeAsync(QPointer<QWidget> context);
  QCoro::Task<> _deleteCardsAsync(QStringList cardIds);
  QCoro::Task<> _deleteNodesAsync(QStringList nodeIds);
  QCoro::Task<> _raiseBoardAsync(bool toTop);
  void _showToolbar(QWidget* context, const QStringList& labels, const QRectF& anchorInMap, bool hideOnTap = true);
  void _showSelectingBackgroundBoardToolbar(QWidget* context);
  std::shared_ptr<DocCardWithDetail> _selectedCard() const;

  OverlayCallbacks _overlays;
  std::function<void(const QString&)> _notice;
  std::shared_ptr<MindMapControllerImpl> controller;
  std::shared_ptr<CommandManager> commandManager;
  std::shared_ptr<PdfCardController> cardController;
  QPointer<FloatingToolBar> _toolbarEntry;
};
