#pragma once

#include "database/models/mind_map.h"
#include "database/models/study_document.h"
#include "toolkit/rx/subscription.h"

#include <QCoroTask>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class DocumentController;
class MindMapController;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class StudyDetailVisualController;
class StudyDocumentMenuActions;
class StudyDocumentMenuRow;
class ToolbarTapBarrier;

// The drop-down list under the top bar's "文档列表": the set's documents,
// to open, drag onto a viewport or export, and with two or more mind maps
// the maps, to switch to. Its manage mode reorders, renames and deletes.
// It lives in the page's overlay layer and closes on any press outside it,
// which it lets through to what lies beneath.
class StudyDocumentMenu : public QWidget {
 public:
  static constexpr int headerHeight = 40;

  struct Services {
    std::shared_ptr<DocumentController> documents;
    std::shared_ptr<MindMapController> mindMaps;
    std::shared_ptr<StudyDetailVisualController> visual;
    std::shared_ptr<StudyDocumentMenuActions> actions;
    std::function<void(const StudyDocument&)> exportDocument;
    std::function<void()> close;
  };

  StudyDocumentMenu(QWidget& overlay, Services services);
  ~StudyDocumentMenu() override;

  // The card's place for a window of the given logical size and an anchor
  // in window coordinates; its height is the content's.
  static QRect placement(QSize window, QPoint anchor, int contentHeight);
  // The new order after the document at from was dropped at to.
  static QStringList movedOrder(QStringList order, int from, int to);

  void showBelow(QPoint globalAnchor);
  bool isManaging() const { return _managing; }
  bool isSuspended() const { return _suspended; }
  void setManaging(bool managing);
  // Rebuilds the rows, keeping the scroll position.
  void refresh();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void _build();
  void _rebuildIfChanged();
  QString _contentKey() const;
  void _place();
  void _addSectionLabel(const QString& text);
  void _addEmptyText(const QString& text);
  void _addDocumentRow(const StudyDocument& document, int index);
  void _addMindMapRow(const MindMap& mindMap);
  void _reorderStart(int index, QPoint globalPos);
  void _reorderMove(QPoint globalPos);
  void _reorderEnd();
  // Hides the list while the dialog of an action is open and shows it
  // again afterwards, now and after the next frame.
  QCoro::Task<> _runSuspendedAsync(std::function<QCoro::Task<bool>()> action);
  void _suspend();
  void _restore();

  Services _services;
  QWidget& _overlay;
  QPoint _anchor;
  bool _managing = false;
  bool _suspended = false;
  QString _shownKey;
  QLabel* _title = nullptr;
  QPushButton* _manageButton = nullptr;
  QScrollArea* _scroll = nullptr;
  QWidget* _content = nullptr;
  QVBoxLayout* _rows = nullptr;
  std::vector<StudyDocumentMenuRow*> _documentRows;
  int _reorderFrom = -1;
  int _reorderAt = -1;
  std::unique_ptr<ToolbarTapBarrier> _outsidePress;
  std::vector<tk::Subscription> _subscriptions;
};
