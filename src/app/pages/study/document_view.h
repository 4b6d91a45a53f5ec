#pragma once

#include "pages/study/document_drop_zone.h"

#include "pages/study/pdf_view.h"
#include "toolkit/rx/subscription.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class DocumentController;
class DocumentToolbar;
class DocumentViewport;
class DocumentViewportDivider;
class DocumentZoomOverlayController;
class PenBox;
class PageEditActions;

// The document pane of the workspace: the toolbar over one or more split
// viewports, side by side in a landscape window and stacked in a portrait
// one, each showing one open document of the document controller.
class DocumentView : public QWidget {
 public:
  struct Actions {
    std::function<void()> addDocument;
    std::function<void()> timer;
    std::function<void(const QString& message)> showMessage;
    std::function<void(bool dark)> setDarkTheme;
    // The realtime beautify control of the tool bar.
    std::function<QWidget*(QWidget* parent)> beautifyEntry;
  };

  DocumentView(QWidget* parent, Actions actions);
  ~DocumentView() override;

  DocumentToolbar& toolbar() const { return *_toolbar; }
  PenBox& penBox() const { return *_penBox; }
  const std::vector<DocumentViewport*>& viewports() const { return _viewports; }
  bool isVerticalSplit() const;
  // The share of the pane a divider drag of the distance moves.
  double shareOf(double distance) const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  PdfView::Environment _environmentFor(const QString& filePathName);
  void _sync();
  void _layoutViewports();
  void _dragDivider(int dividerIndex, double delta);
  void _releaseDivider(int dividerIndex, double delta);
  void _dropDocument(int viewport, DocumentDropZone zone, const QString& filePathName);
  void _removeViewport(int index);
  int _viewportOf(QObject* object) const;

  Actions _actions;
  std::shared_ptr<DocumentController> _documents;
  std::shared_ptr<DocumentZoomOverlayController> _zoomOverlay;
  std::unique_ptr<PageEditActions> _pageEdits;
  DocumentToolbar* _toolbar;
  QWidget* _area;
  QWidget* _dragIndicator;
  PenBox* _penBox;
  std::vector<DocumentViewport*> _viewports;
  std::vector<DocumentViewportDivider*> _dividers;
  std::vector<tk::Subscription> _subscriptions;
};
