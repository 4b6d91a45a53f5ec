#pragma once

#include "pages/study/tool_panel_layout.h"

#include <QColor>
#include <QCoroTask>
#include <QPoint>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

class DocumentController;
class TapeController;
class TapeSettings;
class ToolPanelHost;
enum class PaletteColorPickerPlacement;

// What a tape panel edits, and how its changes are stored.
struct TapeSettingSource {
  TapeSettings& settings;
  std::function<void()> save;
  PaletteColorPickerPlacement pickerPlacement;
};

// The tape tool's setting panel: how new tapes are drawn (a strip or a
// rectangle), their look (a colour, stripes in a colour or one of three
// patterns), their width, and a switch that covers or reveals at once
// every tape of the documents the viewports show (in the document view).
// Every control changes the settings and stores them; the width slider
// stores only when released.
class TapeSettingPanel : public QWidget {
 public:
  static constexpr double nominalHeight = 540;
  static constexpr QRgb selectedSlotBorder = 0xFF344054;

  static void show(ToolPanelHost& host, QPoint anchor, std::shared_ptr<TapeController> tapes,
                   std::shared_ptr<DocumentController> documents);

  // The documents the viewports show, in viewport order, each once.
  static QStringList collectVisibleTapeDocNames(const DocumentController& documents);
  // At least one tape, and every one of them covered.
  static bool areAllTapesVisible(const TapeController& tapes, const QStringList& filePathNames);
  // Covers or reveals every tape of the shown documents, then repaints
  // every ready page viewer that shows one of them.
  static QCoro::Task<void> setAllTapesVisibleAsync(std::shared_ptr<TapeController> tapes,
                                                   std::shared_ptr<DocumentController> documents, bool visible);

  // The host's context gives the accent colour, taken once. Without tapes
  // and documents the panel shows no visibility switch.
  TapeSettingPanel(ToolPanelHost& host, ToolPanelLayout layout, TapeSettingSource source,
                   std::shared_ptr<TapeController> tapes = nullptr,
                   std::shared_ptr<DocumentController> documents = nullptr, QWidget* parent = nullptr);

 private:
  QWidget* _buildTapeDrawModeCards();
  QWidget* _buildTapeVisibilityTile();
  QWidget* _buildTapeCategoryCards();
  QWidget* _buildTapeStyleSection(ToolPanelHost& host, ToolPanelLayout layout);
  QWidget* _buildTapeColorSection(ToolPanelHost& host, ToolPanelLayout layout);
  QWidget* _buildTapePatternSection();
  QWidget* _buildTapeWidthRow();

  TapeSettingSource _source;
  std::shared_ptr<TapeController> _tapes;
  std::shared_ptr<DocumentController> _documents;
  QColor _accent;
  QColor _iconColor;
};
