#pragma once

#include "toolkit/rx/subscription.h"

struct StudySet;

#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class DocumentLayerController;
class DrawController;
class QHBoxLayout;
class QToolButton;
class StudyDetailVisualController;
class DocumentController;

// The 40-pixel bar above the workspace columns: home, the study set's name
// with its sync badge, one tab per document, and the actions (views, search, input mode, add,
// layers, document list). It keeps no state: it follows the controllers.
class StudyDetailTopBar : public QWidget {
 public:
  static constexpr int barHeight = 40;

  struct Actions {
    std::function<void()> leave;
    std::function<void()> search;
    std::function<void()> addDocument;
    std::function<void()> toggleLayerPanel;
    std::function<void()> showDocumentList;
  };

  StudyDetailTopBar(QWidget* parent, const StudySet& studySet, std::shared_ptr<DocumentController> documents,
                    std::shared_ptr<StudyDetailVisualController> visual,
                    std::shared_ptr<DocumentLayerController> layers, std::shared_ptr<DrawController> strokes,
                    Actions actions);

  // The anchor of the layer panel.
  QToolButton& layerButton() const { return *_layerButton; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  QToolButton* _actionButton(const QString& name, const QString& tooltip, std::function<void()> action);
  void _rebuildTabs();
  void _refreshIcons();

  std::shared_ptr<DocumentController> _documents;
  std::shared_ptr<StudyDetailVisualController> _visual;
  std::shared_ptr<DocumentLayerController> _layers;
  std::shared_ptr<DrawController> _strokes;
  Actions _actions;
  QHBoxLayout* _tabs;
  QToolButton* _home;
  QToolButton* _viewMenu;
  QToolButton* _search;
  QToolButton* _inputMode;
  QToolButton* _addDocument;
  QToolButton* _layerButton;
  QToolButton* _documentList;
  std::vector<tk::Subscription> _subscriptions;
};
