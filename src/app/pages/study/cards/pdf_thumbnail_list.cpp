#include "pages/study/cards/pdf_thumbnail_list.h"

#include "folira/ex_pdf/extension_page.h"
#include "folira/pdfium/pdf_document.h"
#include "folira/pdfium/pdf_page.h"
#include "pages/study/cards/pdf_thumbnail_item.h"

#include <QScrollBar>

namespace {

// The items beyond each edge of the view that are kept made, so that a
// short scroll shows pictures already rendered.
constexpr int spareItems = 1;

}  // namespace

PdfThumbnailList::PdfThumbnailList(QWidget* parent, std::shared_ptr<PdfDocument> document, Entries entries,
                                   std::shared_ptr<PdfViewerController> viewer, std::function<void(int)> onTap)
    : QScrollArea(parent),
      _document(std::move(document)),
      _entries(resolvePageInfos(std::move(entries), _document.get())),
      _viewer(std::move(viewer)),
      _onTap(std::move(onTap)),
      _column(new QWidget(this)) {
  setObjectName(QStringLiteral("pdf_thumbnail_list"));
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  viewport()->setAutoFillBackground(false);
  setWidget(_column);
  // Set after setWidget, which turns it on: the panel's background shows.
  _column->setAutoFillBackground(false);
  for (const auto& entry : _entries)
    if (const std::optional<int> number = pageNumberOf(*entry)) _numbers.push_back(*number);
  if (_viewer && _viewer->isReady()) {
    _viewerListener = std::make_shared<const std::function<void()>>([this] { _followViewer(); });
    _viewer->addListener(_viewerListener);
    _current = _viewer->pageNumber();
  }
  setQuery(QString());
}

PdfThumbnailList::~PdfThumbnailList() {
  if (_viewerListener) _viewer->removeListener(_viewerListener);
}

std::optional<int> PdfThumbnailList::pageNumberOf(const PageInfo& entry) {
  if (const auto* page = dynamic_cast<const PdfPage*>(&entry)) return page->pageNumber();
  if (const auto* extension = dynamic_cast<const ExtensionPage*>(&entry)) return extension->pageNumber();
  return std::nullopt;
}

std::vector<int> PdfThumbnailList::matchingPageNumbers(const std::vector<int>& numbers, const QString& query) {
  const QString wanted = query.trimmed();
  std::vector<int> kept;
  for (const int number : numbers)
    if (QString::number(number).contains(wanted)) kept.push_back(number);
  return kept;
}

void PdfThumbnailList::setQuery(const QString& query) {
  _shown = matchingPageNumbers(_numbers, query);
  qDeleteAll(_items);
  _items.clear();
  _column->resize(viewport()->width(), inset * 2 + int(_shown.size()) * pitch - (_shown.empty() ? 0 : spacing));
  verticalScrollBar()->setValue(0);
  _layVisibleItems();
}

PdfThumbnailList::Entries PdfThumbnailList::resolvePageInfos(Entries entries, const PdfDocument* document) {
  if (entries.empty() && document)
    for (const auto& page : document->pages()) entries.push_back(page);
  return entries;
}

std::shared_ptr<PageInfo> PdfThumbnailList::entryOf(const Entries& entries, int pageNumber) {
  for (const auto& entry : entries)
    if (pageNumberOf(*entry) == pageNumber) return entry;
  return nullptr;
}

PdfThumbnailItem* PdfThumbnailList::itemOf(int pageNumber) const {
  for (PdfThumbnailItem* item : _items)
    if (item->pageNumber() == pageNumber) return item;
  return nullptr;
}

void PdfThumbnailList::resizeEvent(QResizeEvent* event) {
  QScrollArea::resizeEvent(event);
  _column->resize(viewport()->width(), _column->height());
  for (PdfThumbnailItem* item : _items) item->resize(_column->width() - 2 * inset, item->height());
  _layVisibleItems();
}

void PdfThumbnailList::scrollContentsBy(int dx, int dy) {
  QScrollArea::scrollContentsBy(dx, dy);
  _layVisibleItems();
}

void PdfThumbnailList::_layVisibleItems() {
  const int top = verticalScrollBar()->value();
  const int first = std::max(0, (top - inset) / pitch - spareItems);
  const int last = std::min(int(_shown.size()) - 1, (top + viewport()->height() - inset) / pitch + spareItems);
  for (auto it = _items.begin(); it != _items.end();) {
    if (it.key() < first || it.key() > last) {
      delete it.value();
      it = _items.erase(it);
    } else {
      ++it;
    }
  }
  for (int index = first; index <= last; ++index) {
    if (_items.contains(index)) continue;
    const int number = _shown[std::size_t(index)];
    auto* item = new PdfThumbnailItem(_column, _document, entryOf(_entries, number), number, dpiLimit, _onTap);
    item->setGeometry(inset, inset + index * pitch, _column->width() - 2 * inset, pitch - spacing);
    item->setCurrent(_current == number);
    item->show();
    _items.insert(index, item);
  }
}

// Only the mark moves: the items and their pictures stay.
void PdfThumbnailList::_followViewer() {
  const std::optional<int> current = _viewer->isReady() ? _viewer->pageNumber() : std::nullopt;
  if (current == _current) return;
  _current = current;
  for (PdfThumbnailItem* item : _items) item->setCurrent(item->pageNumber() == _current);
}
