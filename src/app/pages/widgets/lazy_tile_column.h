#pragma once

#include <QHash>
#include <QMargins>
#include <QScrollArea>
#include <QString>

#include <functional>
#include <vector>

// A scrolling column of tiles of different heights, each row named by a
// key, of which only the tiles in and near the view exist. Rows not built
// yet count with a height guessed from the measured ones; a tile is
// measured when it is built and again whenever its layout changes. When a
// measurement moves the rows, the first row in view stays where it is on
// screen. A row whose key stays keeps its tile and its height.
class LazyTileColumn : public QScrollArea {
 public:
  // Makes the tile of the row at index, a child of parent.
  using Builder = std::function<QWidget*(QWidget* parent, int index)>;

  static constexpr int guessedHeight = 120;
  // Rows this far beyond each edge of the view are kept built, so that a
  // short scroll shows tiles already made.
  static constexpr int overscan = 240;

  LazyTileColumn(QWidget* parent, QMargins margins, int spacing, Builder build);

  // The rows now, in order. Tiles of keys that left go.
  void setKeys(std::vector<QString> keys);
  // The tile of key is made again when it is next in view.
  void discard(const QString& key);
  QWidget* tileOf(const QString& key) const { return _tiles.value(key); }
  const QHash<QString, QWidget*>& builtTiles() const { return _tiles; }
  // Where the row of index starts in the column.
  int rowTop(int index) const { return _tops.at(std::size_t(index)); }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Measure {
    int height = 0;
    int width = -1;
  };

  int _tileWidth() const;
  int _heightOf(int index) const;
  int _measure(QWidget& tile, int width) const;
  int _guess() const;
  void _computeTops();
  int _firstRowEndingAfter(int y) const;
  void _layVisibleTiles();
  void _layVisibleTilesOnce();
  void _scheduleLayout();

  QMargins _margins;
  int _spacing;
  Builder _build;
  QWidget* _column;
  std::vector<QString> _keys;
  QHash<QString, int> _indexOf;
  QHash<QString, Measure> _measures;
  QHash<QString, QWidget*> _tiles;
  // One more than the rows: the last is where the column ends.
  std::vector<int> _tops;
  // The first row in view and where it stood, as of the last lay-out.
  QString _anchorKey;
  int _anchorOffset = 0;
  int _shownValue = 0;
  bool _laying = false;
  bool _layAgain = false;
  bool _layoutScheduled = false;
};
