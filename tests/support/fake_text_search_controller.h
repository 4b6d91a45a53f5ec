/*
 * Keeps the search's text, scope and hits in public fields, which a test may read directly.
 * Changes to the hits must go through setHits or appendHits, since these also send the notices and
 * raise the revision that listeners follow.
 */
#pragma once

#include "controllers/text_search_controller.h"

// A search whose hits the test sets; a changed query empties them, and
// refreshes are only counted.
class FakeTextSearchController : public TextSearchController {
 public:
  const QString& searchText() const override { return text; }
  void setSearchText(const QString& value) override {
    // Compared after trimming, so " abc " over "abc" keeps the current hits.
    if (value.trimmed() == text) return;
    text = value.trimmed();
    setHits({});
  }
  SearchType searchType() const override { return scope; }
  void setSearchType(SearchType value) override { scope = value; }
  QCoro::Task<void> refreshSearchAsync() override {
    ++refreshes;
    co_return;
  }
  const std::vector<TextMatchInfo>& searchResults() const override { return hits; }

  // Clearing is announced even when new hits follow, so the revision rises twice for a filled list
  // and once for an empty one.
  void setHits(std::vector<TextMatchInfo> found) {
    hits.clear();
    searchResultsCleared.notify();
    searchResultsRevision.set(searchResultsRevision.value() + 1);
    if (found.empty()) return;
    hits = std::move(found);
    searchResultsAppended.notify(0);
    searchResultsRevision.set(searchResultsRevision.value() + 1);
  }

  void appendHits(const std::vector<TextMatchInfo>& found) {
    // Index of the first new hit: with 3 hits present, appending 2 notifies 3.
    const int first = static_cast<int>(hits.size());
    hits.insert(hits.end(), found.begin(), found.end());
    searchResultsAppended.notify(first);
    searchResultsRevision.set(searchResultsRevision.value() + 1);
  }

  QString text;
  SearchType scope = SearchType::currentDocument;
  std::vector<TextMatchInfo> hits;
  int refreshes = 0;
};
