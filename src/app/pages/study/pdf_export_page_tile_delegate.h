#pragma once

#include "pages/study/pdf_export_thumbnail_cache.h"

#include <QStyledItemDelegate>

#include <functional>
#include <optional>

// Draws a page of the export dialog's page view: its preview (a spinner
// mark while it renders, a document icon when it gave nothing, "预览失败"
// when it failed), the badge "当前页", the selection mark and the page
// number. Asking for the preview of a tile it draws queues its render.
class PdfExportPageTileDelegate : public QStyledItemDelegate {
 public:
  static constexpr int pageNumberRole = Qt::UserRole + 1;

  struct Sources {
    std::function<PdfExportThumbnailCache::Entry(int pageNumber)> thumbnail;
    std::function<bool(int pageNumber)> isSelected;
    std::optional<int> currentPageNumber;
  };

  PdfExportPageTileDelegate(QObject* parent, Sources sources);

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void setTileSize(QSize size) { _tileSize = size; }

 private:
  Sources _sources;
  QSize _tileSize{180, 281};
};
