#include "pages/widgets/lazy_tile_column.h"

#include <QEvent>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>

namespace {

// A measurement that moves the rows may bring others into view; a few
// passes settle any list.
constexpr int maxLayoutPasses = 4;

}  // namespace

LazyTileColumn::LazyTileColumn(QWidget* parent, QMargins margins, int spacing, Builder build)
    : QScrollArea(parent), _margins(margins), _spacing(spacing), _build(std::move(build)), _column(new QWidget(this)) {
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  viewport()->setAutoFillBackground(false);
  setWidget(_column);
  // Set after setWidget, which turns it on: the background of what holds
  // the column shows.
  _column->setAutoFillBackground(false);
  _computeTops();
}

void LazyTileColumn::setKeys(std::vector<QString> keys) {
  _keys = std::move(keys);
  _indexOf.clear();
  for (std::size_t index = 0; index < _keys.size(); ++index) _indexOf.insert(_keys[index], int(index));
  for (auto it = _tiles.begin(); it != _tiles.end();) {
    if (_indexOf.contains(it.key())) {
      ++it;
      continue;
    }
    _measures.remove(it.key());
    delete it.value();
    it = _tiles.erase(it);
  }
  for (auto it = _measures.begin(); it != _measures.end();)
    it = _indexOf.contains(it.key()) ? std::next(it) : _measures.erase(it);
  _layVisibleTiles();
}

void LazyTileColumn::discard(const QString& key) {
  delete _tiles.take(key);
  _measures.remove(key);
  _scheduleLayout();
}

int LazyTileColumn::_tileWidth() const { return std::max(0, viewport()->width() - _margins.left() - _margins.right()); }

int LazyTileColumn::_guess() const {
  if (_measures.isEmpty()) return guessedHeight;
  qint64 sum = 0;
  for (const Measure& measure : _measures) sum += measure.height;
  return int(sum / _measures.size());
}

int LazyTileColumn::_heightOf(int index) const {
  const auto found = _measures.constFind(_keys[std::size_t(index)]);
  return found != _measures.constEnd() ? found->height : _guess();
}

void LazyTileColumn::_computeTops() {
  const int guess = _guess();
  _tops.assign(_keys.size() + 1, 0);
  int y = _margins.top();
  for (std::size_t index = 0; index < _keys.size(); ++index) {
    _tops[index] = y;
    const auto found = _measures.constFind(_keys[index]);
    y += (found != _measures.constEnd() ? found->height : guess) + _spacing;
  }
  _tops.back() = (_keys.empty() ? y : y - _spacing) + _margins.bottom();
}

int LazyTileColumn::_measure(QWidget& tile, int width) const {
  const int height = tile.hasHeightForWidth() ? tile.heightForWidth(width) : tile.sizeHint().height();
  return std::clamp(height, tile.minimumHeight(), tile.maximumHeight());
}

int LazyTileColumn::_firstRowEndingAfter(int y) const {
  // The row whose span, with the gap after it, holds y.
  const auto after = std::upper_bound(_tops.begin(), std::prev(_tops.end()), y);
  return std::max(0, int(std::distance(_tops.begin(), after)) - 1);
}

void LazyTileColumn::_layVisibleTiles() {
  if (_laying) {
    _layAgain = true;
    return;
  }
  _laying = true;
  for (int pass = 0; pass < maxLayoutPasses; ++pass) {
    _layAgain = false;
    _layVisibleTilesOnce();
    if (!_layAgain) break;
  }
  _laying = false;
}

void LazyTileColumn::_layVisibleTilesOnce() {
  _computeTops();
  const int rows = int(_keys.size());
  const int width = _tileWidth();
  QScrollBar& bar = *verticalScrollBar();
  const int value = bar.value();
  // A scroll moves the view to whatever row is there now; otherwise the row
  // in view stays where it was, wherever rows came, went or grew above it.
  const bool scrolled = value != _shownValue;
  const int keyed = _anchorKey.isNull() ? -1 : _indexOf.value(_anchorKey, -1);
  const int anchor = rows == 0 ? 0 : !scrolled && keyed >= 0 ? keyed : _firstRowEndingAfter(value);
  const int anchorOffset = rows == 0 ? 0 : !scrolled && keyed >= 0 ? _anchorOffset : _tops[std::size_t(anchor)] - value;
  // A view scrolled to the end stays at the end while the rows there are
  // measured.
  const bool atEnd = scrolled && value > 0 && value >= bar.maximum();

  const auto ensureMeasured = [&](int index) {
    const QString& key = _keys[std::size_t(index)];
    QWidget* tile = _tiles.value(key);
    if (!tile) {
      tile = _build(_column, index);
      tile->installEventFilter(this);
      _tiles.insert(key, tile);
    }
    Measure& measure = _measures[key];
    if (measure.width != width) measure = {_measure(*tile, width), width};
    return measure.height;
  };
  // Measured from the anchor outwards, in places relative to its top, so
  // the rows around it are the ones in view whatever the guesses above it.
  const int viewTop = -anchorOffset;
  int first = anchor;
  int last = anchor - 1;
  for (int y = 0; last + 1 < rows && y < viewTop + viewport()->height() + overscan;)
    y += ensureMeasured(++last) + _spacing;
  for (int y = 0; first > 0 && y > viewTop - overscan;) y -= ensureMeasured(--first) + _spacing;

  for (auto it = _tiles.begin(); it != _tiles.end();) {
    const int index = _indexOf.value(it.key(), -1);
    if (index >= first && index <= last) {
      ++it;
      continue;
    }
    delete it.value();
    it = _tiles.erase(it);
  }
  _computeTops();
  _column->resize(viewport()->width(), _tops.back());
  if (rows > 0) bar.setValue(atEnd ? bar.maximum() : _tops[std::size_t(anchor)] - anchorOffset);
  _shownValue = bar.value();
  _anchorKey = rows > 0 ? _keys[std::size_t(anchor)] : QString();
  _anchorOffset = rows > 0 ? _tops[std::size_t(anchor)] - _shownValue : 0;
  for (int index = first; index <= last; ++index) {
    QWidget* tile = _tiles.value(_keys[std::size_t(index)]);
    tile->setGeometry(_margins.left(), _tops[std::size_t(index)], width, _heightOf(index));
    tile->show();
  }
}

void LazyTileColumn::_scheduleLayout() {
  if (_layoutScheduled) return;
  _layoutScheduled = true;
  QTimer::singleShot(0, this, [this] {
    _layoutScheduled = false;
    _layVisibleTiles();
  });
}

bool LazyTileColumn::eventFilter(QObject* watched, QEvent* event) {
  // A tile whose contents changed asks its layout to run again; its height
  // may have changed with them.
  if (event->type() == QEvent::LayoutRequest) {
    auto* tile = qobject_cast<QWidget*>(watched);
    const QString key = _tiles.key(tile);
    if (tile && !key.isNull()) {
      Measure& measure = _measures[key];
      const int height = _measure(*tile, _tileWidth());
      if (height != measure.height) {
        measure = {height, _tileWidth()};
        _scheduleLayout();
      }
    }
  }
  return QScrollArea::eventFilter(watched, event);
}

void LazyTileColumn::resizeEvent(QResizeEvent* event) {
  QScrollArea::resizeEvent(event);
  _layVisibleTiles();
}

void LazyTileColumn::scrollContentsBy(int dx, int dy) {
  QScrollArea::scrollContentsBy(dx, dy);
  _layVisibleTiles();
}
