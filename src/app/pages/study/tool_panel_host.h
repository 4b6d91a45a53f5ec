#pragma once

#include "pages/study/tool_panel_layout.h"
#include "toolkit/async/life_guard.h"

#include <QColor>
#include <QCoroTask>
#include <QPoint>
#include <QPointer>
#include <QRectF>

#include <functional>
#include <optional>

class PaletteColorPicker;
class QWidget;

// Where the palette colour picker opens: beside the tool panel (the
// document view), or beside the tapped slot within a 360-high budget (the
// card editor).
enum class PaletteColorPickerPlacement { besidePanel, besideSlot };

// The one open tool setting panel of a document pane. Showing a panel first
// closes the one that is open, so at most one is ever on screen. A panel
// lies in a frame of the tool-setting colours over a transparent layer that
// covers the window: a press outside the frame closes the panel and is
// consumed. The host closes its panel when it goes, with the pane.
class ToolPanelHost {
 public:
  // Places a panel by its anchor and the overlay's size, both in the
  // overlay's coordinates, instead of the document panes' rule.
  using LayoutRule = std::function<ToolPanelLayout(QPointF anchor, QSizeF overlaySize)>;

  explicit ToolPanelHost(QWidget& context);
  ~ToolPanelHost();
  ToolPanelHost(const ToolPanelHost&) = delete;
  ToolPanelHost& operator=(const ToolPanelHost&) = delete;

  // The layout of a panel anchored at a point in global coordinates, in the
  // coordinates of the overlay that will hold it.
  void setLayoutRule(LayoutRule rule) { _layoutRule = std::move(rule); }
  ToolPanelLayout resolveLayout(QPoint globalAnchor, double estimatedHeight,
                                BrushSettingPanelPlacement placement = BrushSettingPanelPlacement::belowAnchor,
                                double sidePanelGap = 22) const;
  // Closes what is open and shows body (taken over) at the layout, as wide as
  // it and at most its maxHeight high; a taller body scrolls. With
  // arrowTowardsY, a pointer arrow on the frame's left edge points back to
  // an anchor at that height (overlay coordinates). Gives the frame.
  QWidget* show(QWidget* body, const ToolPanelLayout& layout, std::optional<double> arrowTowardsY = std::nullopt);
  // Closes the colour picker and the open panel; nothing when none is open.
  void hide();
  bool isOpen() const { return _layer != nullptr; }
  // The frame of the open panel, or null.
  QWidget* panel() const;
  QWidget& context() const { return _context; }
  // Tells a coroutine started from a panel whether the host (and so the
  // pane) still exists after it awaited something.
  tk::LifeGuard::Witness witness() const { return _life.witness(); }

  // Opens the palette colour picker with the colour beside the panel at
  // layout, closing an open picker first, and yields the chosen colour or
  // none. Whatever closes the picker completes the result, on a later turn
  // of the event loop; the awaiting caller must re-check what it touches.
  QCoro::Task<std::optional<QColor>> showPaletteColorPickerAsync(QColor color, ToolPanelLayout panel);
  // The same beside a rectangle in the window's coordinates.
  QCoro::Task<std::optional<QColor>> showPaletteColorPickerBesideAsync(QColor color, QRectF anchor);
  // Closes the picker without a colour; nothing when none is open.
  void hidePaletteColorPicker();
  PaletteColorPicker* paletteColorPicker() const;

 private:
  QWidget& _context;
  QPointer<QWidget> _layer;
  LayoutRule _layoutRule;
  tk::LifeGuard _life;
  QPointer<PaletteColorPicker> _picker;
};
