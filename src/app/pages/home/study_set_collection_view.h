#pragma once

#include <QAbstractScrollArea>
#include <QPixmap>

#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "database/models/study_set.h"
#include "models/study_set_view_mode.h"
#include "toolkit/rx/subscription.h"

class SyncController;

// The study sets of the home list as a grid of book-like cards or as a list
// of rows, the create item first in both. It paints only what is in view,
// so a library of thousands of sets opens and scrolls as fast as one of ten.
// With a sync controller registered, each set carries its sync badge; a tap
// on the badge of a failed sync shows why it failed.
class StudySetCollectionView : public QAbstractScrollArea {
 public:
  static constexpr int tileWidth = 142;
  static constexpr double coverAspect = 0.79;
  // Where a press on an item lands.
  enum class Target { create, open, menu, syncFailure };
  struct Hit {
    Target target;
    int setIndex = -1;  // into studySets(); -1 for the create item
    QRect anchor;       // the control that was hit, in this widget's coordinates
  };
  struct Callbacks {
    std::function<void(QRect anchor)> onCreate;
    std::function<void(const StudySet&)> onOpen;
    // centred: the anchor is a card footer (menu centred below it), else a
    // row's arrow zone (menu right-aligned with it).
    std::function<void(const StudySet&, QRect anchor, bool centred)> onMenu;
  };

  explicit StudySetCollectionView(Callbacks callbacks, QWidget* parent = nullptr);

  void setStudySets(std::vector<StudySet> studySets);
  const std::vector<StudySet>& studySets() const { return _studySets; }
  void setViewMode(StudySetViewMode mode);
  StudySetViewMode viewMode() const { return _viewMode; }
  // The folder of all study-set folders, for the cover files.
  void setStudySetsDirectory(QString directory);

  std::optional<Hit> hitAt(QPoint position) const;
  // The item's rectangle in the viewport's coordinates at the current scroll
  // position; item 0 is the create item.
  QRect itemRect(int item) const;
  int itemCount() const { return int(_studySets.size()) + 1; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  struct Grid {
    int columns;
    int stepX;
    int stepY;
    int left;
  };
  Grid grid() const;
  int contentHeight() const;
  void updateScrollRange();
  std::pair<int, int> visibleItems() const;
  void invalidateTiles();
  const QPixmap& tileOf(int item, QSize size) const;
  void paintHover(QPainter& painter, const QRect& box) const;
  void paintCard(QPainter& painter, int item, const QRect& box) const;
  void paintRow(QPainter& painter, int item, const QRect& box) const;
  void paintCreateCover(QPainter& painter, const QRectF& box) const;
  void paintTitle(QPainter& painter, const QRectF& box, const StudySet& set, int flags, bool lockIcon,
                  bool chevron) const;
  const std::optional<QString>& coverOf(int setIndex) const;
  // Where the set's sync badge lies on its item, when it shows one.
  std::optional<QRect> syncBadgeRect(int setIndex, const QRect& item) const;

  Callbacks _callbacks;
  std::vector<StudySet> _studySets;
  mutable std::vector<std::optional<std::optional<QString>>> _coverFiles;  // resolved on first paint
  StudySetViewMode _viewMode = StudySetViewMode::card;
  QString _studySetsDirectory;
  int _hoveredItem = -1;
  mutable std::unordered_map<int, QPixmap> _tiles;
  std::shared_ptr<SyncController> _sync;
  tk::Subscription _syncSettings;
};
