#pragma once

#include "controllers/search_type.h"
#include "controllers/text_match_info.h"
#include "toolkit/rx/rx.h"
#include "toolkit/rx/signal.h"

#include <QCoroTask>
#include <QString>

#include <optional>
#include <vector>

// Where the current search stands. A failed run keeps the hits it found
// before the failure: the list is partial.
enum class TextSearchProgress { idle, pending, running, finished, failed };

// The full-text search over the open study set: PDF page texts and the text
// boxes of canvases.
class TextSearchController {
 public:
  virtual ~TextSearchController() = default;

  virtual const QString& searchText() const = 0;
  // Trims the text; a changed query restarts the search after a pause.
  virtual void setSearchText(const QString& text) = 0;
  virtual SearchType searchType() const = 0;
  // A changed scope restarts the search after a pause.
  virtual void setSearchType(SearchType type) = 0;
  // Runs the current search again at once.
  virtual QCoro::Task<void> refreshSearchAsync() = 0;

  // The hits of the current run in the order found; readers never change
  // them.
  virtual const std::vector<TextMatchInfo>& searchResults() const = 0;
  // The list was emptied.
  tk::Signal<> searchResultsCleared;
  // Hits were appended from this index on.
  tk::Signal<int> searchResultsAppended;
  // Raised on every change of the list, for painters.
  tk::Rx<qint64> searchResultsRevision{0};
  // The hit the user picked last.
  tk::Rx<std::optional<TextMatchInfo>> currentMatch;
  tk::Rx<TextSearchProgress> progress{TextSearchProgress::idle};
};
