/*
 * Feeds a list view from the search controller's growing result list. _rows is the number of hits
 * announced to the view and may lag behind the controller, so rows are counted by it and not by
 * the results. Appended hits are inserted at once or left to the single-shot timer, and the end of
 * a run flushes the rest.
 */
#include "pages/study/text_search_result_model.h"

#include "controllers/text_search_controller.h"

#include <algorithm>

// Hits already found count as rows from the start, without an insertion.
TextSearchResultModel::TextSearchResultModel(std::shared_ptr<TextSearchController> search, QObject* parent)
    : QAbstractListModel(parent), _search(std::move(search)), _rows(static_cast<int>(_search->searchResults().size())) {
  _pendingInsert.setSingleShot(true);
  QObject::connect(&_pendingInsert, &QTimer::timeout, this, [this] { _insertNewRows(); });
  _subscriptions.push_back(_search->searchResultsCleared.connect([this] {
    // The first hits of the next run show at once.
    _pendingInsert.stop();
    _sinceInsert.invalidate();
    beginResetModel();
    _rows = 0;
    endResetModel();
  }));
  _subscriptions.push_back(_search->searchResultsAppended.connect([this](int) {
    // The insertion already due will take these hits too, as it reads the controller's full count
    // when it runs.
    if (_pendingInsert.isActive()) return;
    const int interval = insertIntervalFor(_rows);
    // An invalid clock means nothing was inserted since the last reset, which counts as a full
    // interval. With an interval of 100 ms and 30 ms gone, the timer waits the remaining 70.
    const qint64 since = _sinceInsert.isValid() ? _sinceInsert.elapsed() : interval;
    if (since >= interval) {
      _insertNewRows();
    } else {
      _pendingInsert.start(static_cast<int>(interval - since));
    }
  }));
  _subscriptions.push_back(_search->progress.subscribe([this](TextSearchProgress progress) {
    if (progress != TextSearchProgress::finished && progress != TextSearchProgress::failed) return;
    _pendingInsert.stop();
    _insertNewRows();
  }));
}

// The pause grows only once rows / 50 passes 100: 2,000 rows wait 100 ms and 10,000 wait 200.
int TextSearchResultModel::insertIntervalFor(int rows) { return std::max(insertIntervalMs, rows / rowsPerPauseMs); }

void TextSearchResultModel::_insertNewRows() {
  const int count = static_cast<int>(_search->searchResults().size());
  if (count <= _rows) return;
  // The last row is inclusive: going from 40 to 65 hits inserts rows 40 to 64. _rows must change
  // between the begin and end calls, as the model rules of Qt demand.
  beginInsertRows({}, _rows, count - 1);
  _rows = count;
  endInsertRows();
  _sinceInsert.restart();
}

int TextSearchResultModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : _rows; }

const TextMatchInfo& TextSearchResultModel::hit(int row) const { return _search->searchResults().at(row); }

QString TextSearchResultModel::_pageInfo(const TextMatchInfo& hit) {
  if (hit.type == TextSearchResultType::infiniteCanvasText) return hit.filePathName + QStringLiteral(" · 画布文本");
  return hit.filePathName + QStringLiteral(" · Page ") + QString::number(hit.pageNumber);
}

bool TextSearchResultModel::_sharePageInfo(const TextMatchInfo& hit, const TextMatchInfo& other) {
  // Canvas hits are grouped by file alone, so their page numbers are not compared.
  const bool canvas = hit.type == TextSearchResultType::infiniteCanvasText;
  if (canvas != (other.type == TextSearchResultType::infiniteCanvasText)) return false;
  return hit.filePathName == other.filePathName && (canvas || hit.pageNumber == other.pageNumber);
}

QVariant TextSearchResultModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= _rows) return {};
  const int row = index.row();
  if (role == Qt::DisplayRole) return _pageInfo(hit(row));
  if (role == startsGroupRole) return row == 0 || !_sharePageInfo(hit(row), hit(row - 1));
  return {};
}
