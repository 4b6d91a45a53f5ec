#pragma once

#include "pages/study/document_tool.h"
#include "pages/study/screenshot_capture.h"
#include "toolkit/rx/subscription.h"

#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class CommandManager;
class DocumentController;
class DocumentPageNavigation;
class DrawController;
class PageToolFactory;
class PdfToolController;
class QMenu;
class QToolButton;
class ToolPanelHost;

// The 40-pixel row over the document viewports: page navigation, undo and
// redo, one button per tool and the more-actions menu. A tool button makes
// a fresh tool of its kind current for every viewport; a kind without a
// maker, and an action whose feature is not there yet, says so instead.
class DocumentToolbar : public QWidget {
 public:
  static constexpr int barHeight = 40;
  static constexpr int toolWidth = 40;

  enum class MoreAction { viewBack, viewForward, exPage, deletePage, expandPage, expandPageVertically, toggleTheme, timer };

  struct Actions {
    std::function<void()> viewBack;
    std::function<void()> viewForward;
    std::function<void()> timer;
    std::function<void(const QString& message)> showMessage;
    // Adding and deleting pages and the expansion dialogs.
    std::function<void(MoreAction action)> editPages;
    // Ends after the night palette was applied to the window.
    std::function<void(bool dark)> setDarkTheme;
    // How the screenshot tool takes a region of the screen.
    ScreenshotCapture::Capture captureRegion = &ScreenshotService::captureRegionAsync;
    // Over the mind map the drawing tools work the map's drawing canvas,
    // also while no document is open; true while a map is shown.
    std::function<bool()> drawsOnMindMap;
    // Extra controls at the end of the tools, made with the bar as parent;
    // none when the maker gives none.
    std::function<QWidget*(QWidget* parent)> trailingEntry;
  };

  static const QString unavailableTool;
  static const QString unavailableAction;

  DocumentToolbar(QWidget* parent, Actions actions);
  ~DocumentToolbar() override;

  void handleToolAction(DocumentTool tool);
  void handleMoreAction(MoreAction action);
  bool isToolEnabled(DocumentTool tool) const;
  bool isHighlighted(DocumentTool tool) const;
  QToolButton* toolButton(DocumentTool tool) const;
  // The more-actions menu with its labels and states as of now.
  QMenu* buildMoreMenu();
  DocumentPageNavigation& pageNavigation() const { return *_pageNavigation; }
  // The pane's one open tool setting panel.
  ToolPanelHost& toolPanels() const { return *_toolPanels; }
  // Follows the active document, its viewer and the current tool.
  void refresh();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  QToolButton* _iconButton(const QString& name, const QString& tooltip);
  void _buildToolsArea(class QHBoxLayout* row);
  bool _switchTo(PageToolKind kind);
  void _handleDrawToolAction(DrawToolType type);
  void _showDrawToolPanel(DrawToolType type);
  void _toggleRuler();
  std::optional<PageToolKind> _currentKind() const;
  bool _activeViewerReady() const;
  void _refreshTools();
  void _refreshUndoRedo();
  void _showMessage(const QString& message) const;
  // The panels of the lasso, laser pointer, tape, extraction and screenshot
  // tools below their buttons; a tool whose settings are not there yet says so.
  void _showToolSettingPanel(DocumentTool tool);
  void _startScreenshotCapture();

  Actions _actions;
  std::shared_ptr<DocumentController> _documents;
  std::shared_ptr<PdfToolController> _tools;
  std::shared_ptr<PageToolFactory> _factory;
  std::shared_ptr<DrawController> _draw;
  std::shared_ptr<CommandManager> _commands;
  DocumentPageNavigation* _pageNavigation;
  QToolButton* _undo;
  QToolButton* _redo;
  QToolButton* _more;
  std::map<DocumentTool, QToolButton*> _toolButtons;
  std::unique_ptr<ToolPanelHost> _toolPanels;
  std::vector<tk::Subscription> _subscriptions;
  // Whether the application hides while a screenshot is taken; kept while
  // the pane lives.
  bool _hideAppForScreenshot = false;
};
