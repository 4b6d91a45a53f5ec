#pragma once

#include <QCoroTask>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

#include "database/models/study_tag_definition.h"
#include "pages/home/home_dialog.h"

class QLabel;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;
class StudyController;
class TagSelectionListItem;

// The tags of one set, chosen from the library: search, select, create,
// swipe to delete and drag to reorder. Library changes are saved at once and
// stay even when the choice is cancelled.
class TagSelectionDialog : public HomeDialog {
 public:
  // The colour of a chosen name the library lacks.
  static constexpr QRgb unknownTagColor = 0xFFFFE96A;
  using CreateTag = std::function<QCoro::Task<std::optional<StudyTagDefinition>>()>;

  TagSelectionDialog(std::shared_ptr<StudyController> library, QStringList tagNames, CreateTag createTag);

  // The chosen names in order; none when cancelled.
  static QCoro::Task<std::optional<QStringList>> chooseAsync(std::shared_ptr<StudyController> library,
                                                           QStringList tagNames, CreateTag createTag);

  // The library in its order, then the chosen names it lacks, filtered by
  // the lower-cased query.
  static std::vector<StudyTagDefinition> _buildVisibleTags(const std::vector<StudyTagDefinition>& library,
                                                           const QStringList& selection, const QString& query);
  static bool _containsTagName(const QStringList& selection, const QString& name);
  static void _addTagName(QStringList& selection, const QString& name);
  static void _removeTagName(QStringList& selection, const QString& name);
  // Moves visible tag `from` to index `to` of the list without it, anchored
  // on its new neighbour so that a filtered list moves it in the whole
  // library; false when the library did not change.
  QCoro::Task<bool> _reorderVisibleTagsAsync(int from, int to);

  const QStringList& selection() const { return *_selection; }
  const std::vector<StudyTagDefinition>& visibleTags() const { return _visible; }
  void setQuery(const QString& text);
  // A drag of the row at `from` dropped before the gap `gap`.
  QCoro::Task<void> dropRowAsync(int from, int gap);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void _restyle();
  void _rebuild();
  void _toggle(const QString& name);
  QCoro::Task<void> _deleteAsync(QString name);
  QCoro::Task<void> _createAsync();

  std::shared_ptr<StudyController> _library;
  std::shared_ptr<QStringList> _selection;
  CreateTag _createTag;
  QString _query;
  std::vector<StudyTagDefinition> _visible;
  QLineEdit* _search;
  QWidget* _panel;
  QScrollArea* _scroll;
  QWidget* _rows;
  QVBoxLayout* _rowsLayout;
  QLabel* _empty;
  std::vector<TagSelectionListItem*> _items;
  std::optional<int> _dragFrom;
  double _dragGrab = 0;
};
