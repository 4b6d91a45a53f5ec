#pragma once

#include "folira/pdfium/page_info.h"
#include "folira/widgets/pdf_viewer_controller.h"

#include <QHash>
#include <QScrollArea>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class PdfDocument;
class PdfThumbnailItem;

// The page thumbnails of one loaded document in view order, each over its
// page number, filtered by the query. Only the items in view exist; they
// are made as they scroll in and dropped as they scroll out, so a long
// document costs no more than what is shown. The item of the viewer's
// current page is marked and follows the viewer; a tap on an item asks
// for its page.
class PdfThumbnailList : public QScrollArea {
 public:
  static constexpr int boxHeight = 180;
  static constexpr int numberGap = 8;
  static constexpr int numberHeight = 18;
  static constexpr int spacing = 10;
  static constexpr int inset = 10;
  static constexpr int pitch = boxHeight + numberGap + numberHeight + spacing;
  static constexpr double dpiLimit = 120;

  using Entries = std::vector<std::shared_ptr<PageInfo>>;

  PdfThumbnailList(QWidget* parent, std::shared_ptr<PdfDocument> document, Entries entries,
                   std::shared_ptr<PdfViewerController> viewer, std::function<void(int pageNumber)> onTap);
  ~PdfThumbnailList() override;

  // The numbers whose decimal text holds the trimmed query, in order.
  static std::vector<int> matchingPageNumbers(const std::vector<int>& numbers, const QString& query);
  // The number an entry carries by its kind; none for an unknown kind.
  static std::optional<int> pageNumberOf(const PageInfo& entry);
  // The layout's entries, or the document's own pages while it has none.
  static Entries resolvePageInfos(Entries entries, const PdfDocument* document);
  // The first entry that carries the number; none when no entry does.
  static std::shared_ptr<PageInfo> entryOf(const Entries& entries, int pageNumber);

  void setQuery(const QString& query);
  const std::vector<int>& shownPageNumbers() const { return _shown; }
  std::optional<int> currentPageNumber() const { return _current; }
  PdfThumbnailItem* itemOf(int pageNumber) const;
  int builtItemCount() const { return int(_items.size()); }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  void _layVisibleItems();
  void _followViewer();

  std::shared_ptr<PdfDocument> _document;
  Entries _entries;
  std::vector<int> _numbers;
  std::vector<int> _shown;
  std::shared_ptr<PdfViewerController> _viewer;
  PdfViewerControllerListener _viewerListener;
  std::function<void(int)> _onTap;
  std::optional<int> _current;
  QWidget* _column;
  // By position in the shown list.
  QHash<int, PdfThumbnailItem*> _items;
};
