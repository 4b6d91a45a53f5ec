/*
 * Turns a document's own and inserted pages into a column of rectangles and the matching page
 * list. build makes one entry per page, orders the entries by the stored page order or else by
 * number, lets the cache put in page objects it already has, and stacks the result from top to
 * bottom. Keys tie an entry to the page order. Positions count from 1 in view order and are
 * separate from the number an own page has in its file.
 */
#include "pages/study/pdf_view_page_layout.h"

#include "folira/ex_pdf/ex_empty_page.h"
#include "folira/ex_pdf/ex_picture_page.h"
#include "folira/pdfium/pdf_logical_page.h"
#include "folira/pdfium/pdf_logical_page_cache.h"
#include "services/pdf_page_resource_cache.h"
#include "toolkit/storage/stored_path.h"
#include "base/state_error.h"

#include <QDebug>

#include <algorithm>
#include <unordered_map>

namespace {

constexpr double firstPageTop = 50;
constexpr double documentEndSpace = 100;

struct Entry {
  std::shared_ptr<PageInfo> page;
  QString key;
  int number;
  bool isOwn;
  // An own page or an inserted PDF page: it becomes a logical page of the
  // page order.
  bool isPdf;
};

// Own pages get the prefix pdf: in build, so the two kinds cannot collide in a page order.
QString exKey(const ExPage& page) { return QStringLiteral("ex:") + page.id; }

void logLayout(const QString& text) { qWarning().noquote() << QStringLiteral("[PdfLayout] ") + text; }

// page.map holds the source page number as text, counted from 1: " 3 " gives the third page. The
// resource cache is asked first and its page wins; only without one is the number looked up in
// this document, where 11 of 10 pages throws. Text that is no number, or one below 1, throws
// before either.
std::shared_ptr<PdfPage> sourcePageOf(const ExPage& page, const PdfViewPageLayout::Inputs& inputs) {
  const auto invalid = [&page] {
    return StateError(QStringLiteral("PDF 模板源页无效：") + page.id + ' ' + page.map.value_or(QStringLiteral("null")));
  };
  bool parsed = false;
  const int number = page.map ? page.map->trimmed().toInt(&parsed) : 0;
  if (!parsed || number < 1) throw invalid();
  if (const auto other = inputs.resourceCache ? inputs.resourceCache->pageFor(page, inputs.directory) : nullptr)
    return other;
  if (number > static_cast<int>(inputs.ownPages.size())) throw invalid();
  return inputs.ownPages[static_cast<std::size_t>(number - 1)];
}

Entry exEntryOf(const ExPage& page, const PdfViewPageLayout::Inputs& inputs, std::set<QString>& failed) {
  const int number = static_cast<int>(page.pageNumber);
  try {
    switch (page.type) {
      case ExPageType::pdf: {
        // Link targets pass through unchanged here; with a page order, inPageOrder wraps the page
        // again in one that maps them to positions.
        auto logical = std::make_shared<PdfLogicalPage>(exKey(page), sourcePageOf(page, inputs),
                                                        [](int n) { return std::optional(n); }, number);
        return {std::move(logical), exKey(page), number, false, true};
      }
      case ExPageType::picture: {
        const QString stored = page.picturePath.value_or(QString()).trimmed();
        // A stored path that does not resolve leaves an empty path: the picture page is still made
        // and does not count as failed.
        const QString path = stored.isEmpty() ? QString() : tk::StoredPath::resolve(inputs.directory, stored).value_or(QString());
        if (!stored.isEmpty() && path.isEmpty()) logLayout(QStringLiteral("图片页路径不在学习集目录内: id=") + page.id);
        return {std::make_shared<ExPicturePage>(path, page.id, number, page.width, page.height), exKey(page), number,
                false, false};
      }
      case ExPageType::empty:
        break;
    }
  } catch (const std::exception& error) {
    logLayout(QStringLiteral("扩展页无法显示: file=") + page.filePathName + QStringLiteral(", id=") + page.id +
              QStringLiteral(", error=") + QString::fromUtf8(error.what()));
    failed.insert(exKey(page));
  }
  // Reached by empty pages and by those whose making threw; the latter differ only by their key in
  // failed.
  return {std::make_shared<ExEmptyPage>(page.id, number, page.width, page.height), exKey(page), number, false, false};
}

// Keeps just the entries the order names: a page missing from it is left out, and a key named
// twice gives two entries.
std::vector<Entry> inPageOrder(std::vector<Entry> entries, const std::vector<QString>& pageOrder,
                               const QString& filePathName) {
  std::unordered_map<QString, Entry> byKey;
  for (Entry& entry : entries) byKey.emplace(entry.key, std::move(entry));
  std::vector<Entry> kept;
  for (const QString& key : pageOrder) {
    const auto found = byKey.find(key);
    if (found == byKey.end()) {
      logLayout(QStringLiteral("忽略不存在的页面编排引用: file=") + filePathName + QStringLiteral(", key=") + key);
      continue;
    }
    kept.push_back(found->second);
  }
  auto positions = std::make_shared<std::unordered_map<int, int>>();
  // For the order pdf:2, ex:a, pdf:1 this maps own page 2 to position 1 and own page 1 to position
  // 3. It must run before the loop below, which overwrites the numbers read here.
  for (std::size_t i = 0; i < kept.size(); ++i)
    if (kept[i].isOwn) (*positions)[kept[i].number] = static_cast<int>(i) + 1;
  const PdfLogicalPage::LinkPageMapper lookup = [positions](int ownPage) -> std::optional<int> {
    const auto found = positions->find(ownPage);
    return found == positions->end() ? std::nullopt : std::optional(found->second);
  };
  for (std::size_t i = 0; i < kept.size(); ++i) {
    Entry& entry = kept[i];
    // isPdf is what makes the static cast below valid.
    if (!entry.isPdf) continue;
    const int position = static_cast<int>(i) + 1;
    entry.page = std::make_shared<PdfLogicalPage>(entry.key, std::static_pointer_cast<PdfPage>(entry.page), lookup,
                                                  position);
    entry.number = position;
  }
  return kept;
}

// The first margin stored for the key wins; other pages take the common expansion.
DocumentPageMargin marginOf(const QString& key, const PdfViewSettings& settings) {
  for (const auto& [pageKey, margin] : settings.pageMargins)
    if (pageKey == key) return margin;
  return {settings.kuotuTop, settings.kuotuBottom};
}

}  // namespace

int storedPageNumberOf(const PageInfo& page) {
  if (const auto* pdf = dynamic_cast<const PdfPage*>(&page)) return pdf->pageNumber();
  if (const auto* ex = dynamic_cast<const ExtensionPage*>(&page)) return ex->pageNumber();
  return 0;
}

PdfViewPageLayout PdfViewPageLayout::build(const Inputs& inputs) {
  // settings must be set, while the two caches may be null.
  const PdfViewSettings& settings = *inputs.settings;
  PdfViewPageLayout result{PdfPageLayout({}, {}), {}, {}};
  std::vector<Entry> entries;
  for (const auto& page : inputs.ownPages)
    entries.push_back({page, QStringLiteral("pdf:%1").arg(page->pageNumber()), page->pageNumber(), true, true});
  for (const ExPage& page : inputs.exPages) entries.push_back(exEntryOf(page, inputs, result.failedPageKeys));
  if (settings.pageOrder) {
    entries = inPageOrder(std::move(entries), *settings.pageOrder, settings.filePathName);
  } else {
    // An inserted page goes before the own page of its number.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
      // The sort is stable, so inserted pages of one number keep their incoming order. Own pages 1
      // and 2 with an inserted page 2 give own 1, inserted 2, own 2.
      return a.number != b.number ? a.number < b.number : !a.isOwn && b.isOwn;
    });
  }
  std::vector<std::shared_ptr<PageInfo>> pages;
  for (const Entry& entry : entries) pages.push_back(entry.page);
  if (inputs.logicalPageCache) pages = inputs.logicalPageCache->reuse(pages, settings.pageOrder);

  const double m = inputs.pageMargin;
  PdfPageLayout::Options options{.kuotuLeft = settings.kuotuLeft, .kuotuRight = settings.kuotuRight};
  std::vector<QRectF> rects;
  PdfPageLayout::Pages exPages;
  // With a page margin of 10 and pages 100 and 200 high without expansions, the tops are 60 and
  // 170, y ends at 380 and the document is 480 high.
  double y = firstPageTop + m;
  double widest = 0;
  for (const auto& page : pages) {
    const DocumentPageMargin margin = marginOf(page->stablePageKey(), settings);
    options.kuotuTop.push_back(static_cast<int>(margin.top));
    options.kuotuBottom.push_back(static_cast<int>(margin.bottom));
    const double height = page->height() + margin.top + margin.bottom;
    rects.emplace_back(m, y, page->width() + settings.kuotuLeft + settings.kuotuRight, height);
    y += height + m;
    widest = std::max(widest, page->width());
    if (std::dynamic_pointer_cast<ExtensionPage>(page)) exPages.push_back(page);
  }
  options.orderedPages = pages;
  options.exPages = std::move(exPages);
  const QSizeF documentSize(widest + settings.kuotuLeft + settings.kuotuRight + 2 * m, y + documentEndSpace);
  result.layout = PdfPageLayout(std::move(rects), documentSize, std::move(options));
  result.pages = std::move(pages);
  return result;
}
