#pragma once

#include "controllers/view_type.h"
#include "database/models/study_set.h"
#include "database/models/study_visual_info.h"
#include "database/repos/study_visual_info_repos.h"
#include "toolkit/rx/rx.h"
#include "toolkit/rx/signal.h"

#include <QCoroTask>

#include <memory>
#include <optional>
#include <vector>

// Which workspace views are shown side by side and how the width is shared,
// kept per study set. Saves write only the views' flags and rates, so the
// mind-map view's own columns of the same row are never overwritten.
// Must be owned by a shared_ptr: its coroutines keep it alive.
class StudyDetailVisualController : public std::enable_shared_from_this<StudyDetailVisualController> {
 public:
  static constexpr double cardColumnWidth = 280;
  static constexpr double minimumColumnWidth = 200;

  explicit StudyDetailVisualController(StudySet studySet);

  void onInit();
  // Reads the row, inserting the default one when the set has none.
  QCoro::Task<> _inialVisualInfoAsync();

  bool isVisible(ViewType view) const;
  std::vector<ViewType> visibleViews() const;
  // Never negative.
  double viewWidth(ViewType view) const;
  double _viewRatios(ViewType view) const;
  void toggleView(ViewType view);
  void updateSingleViewMode(bool singleView);
  void handleResize(double width);
  void adjustViewWidth(ViewType view, double dx);

  bool isSingleViewMode() const { return _isSingleViewMode; }
  double availableWidth() const { return _availableWidth; }

  static StudyVisualInfo _buildDefaultVisualInfo(const QString& studySetId);

  tk::Rx<std::optional<StudyVisualInfo>> visualInfo;
  // A message for the user: the last visible view cannot be hidden.
  tk::Signal<QString> warning;

 private:
  void _showOnlyView(ViewType view);
  void _distributeWidths();
  void _normalizeRatios();
  void _setValue(StudyVisualInfo& info, ViewType view, double rate) const;
  std::optional<ViewType> _getNextVisibleView(ViewType view) const;
  // Publishes the changed row and stores its views' columns.
  void _publishAndSave(const StudyVisualInfo& info);

  StudySet _currentSet;
  StudyVisualInfoRepos _visualInfoRepos;
  bool _isSingleViewMode = false;
  double _availableWidth = 1200;
};
