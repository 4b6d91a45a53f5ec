/*
 * Builds the ExPage records for pages about to be inserted. AddPageTemplate::of reads the kind and
 * stored source of the current page, and templatePage turns that into a record; picturePage and
 * importedPages start from a picture's size or a PDF's fitted page sizes instead. The builders
 * share _record for the common fields and then fill in picturePath and map where the type needs
 * them. They return plain values and store nothing themselves.
 */
#include "pages/study/add_page_records.h"

#include "folira/ex_pdf/ex_picture_page.h"
#include "folira/pdfium/pdf_logical_page.h"

#include <QUuid>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {

// Looks through a logical page to the page it wraps, because the casts in AddPageTemplate::of test
// the concrete type and would not match the wrapper.
const PageInfo& basePageOf(const PageInfo& entry) {
  const auto* logical = dynamic_cast<const PdfLogicalPage*>(&entry);
  return logical ? *logical->innermostPage() : entry;
}

}  // namespace

AddPageTemplate AddPageTemplate::of(const PageInfo& entry, const std::vector<ExPage>& exPages) {
  const PageInfo& base = basePageOf(entry);
  const auto* pdfPage = dynamic_cast<const PdfPage*>(&base);
  // Whatever is neither a PDF page nor a picture page counts as blank.
  AddPageTemplate copied{.kind = pdfPage ? Kind::pdfPage : Kind::blankPage};
  if (pdfPage) copied.sourcePageNumber = pdfPage->pageNumber();
  if (dynamic_cast<const ExPicturePage*>(&base)) copied.kind = Kind::picturePage;
  // The key comes from the entry itself, not from the unwrapped base page.
  const QString key = entry.stablePageKey();
  // Without the "ex:" prefix there is no inserted-page record to look up, so picturePath stays
  // unset; a blank page has no source to copy.
  if (copied.kind == Kind::blankPage || !key.startsWith(QLatin1String("ex:"))) return copied;
  // The stored source, as the inserted page's own record names it.
  const auto record = std::find_if(exPages.begin(), exPages.end(),
                                   [&](const ExPage& page) { return QStringLiteral("ex:") + page.id == key; });
  if (record == exPages.end()) throw std::runtime_error(("没有找到插入页记录：" + key).toStdString());
  copied.picturePath = record->picturePath;
  return copied;
}

ExPage AddPageRecords::_record(int number, ExPageType type, QSizeF size) const {
  return ExPage{.id = QUuid::createUuid().toString(QUuid::WithoutBraces),
                .studySetId = document.studysetId,
                .filePathName = document.filePathName,
                .pageNumber = number,
                .type = type,
                .picturePath = std::nullopt,
                // Halves away from zero.
                .width = std::llround(size.width()),
                .height = std::llround(size.height()),
                .creationTime = QDateTime::currentDateTime()};
}

ExPage AddPageRecords::templatePage(const std::optional<AddPageTemplate>& copied) const {
  if (!copied || copied->kind == AddPageTemplate::Kind::blankPage) {
    return _record(pageNumber, ExPageType::empty, pageSize);
  }
  if (copied->kind == AddPageTemplate::Kind::picturePage) {
    ExPage page = _record(pageNumber, ExPageType::picture, pageSize);
    page.picturePath = copied->picturePath;
    return page;
  }
  ExPage page = _record(pageNumber, ExPageType::pdf, pageSize);
  page.picturePath = copied->picturePath;
  // map holds the source page number as decimal text; a template without a number falls back to
  // page 1.
  page.map = QString::number(copied->sourcePageNumber.value_or(1));
  return page;
}

ExPage AddPageRecords::picturePage(const QString& picturePath, QSize pictureSize) const {
  const double width = pageSize.width();
  // A 2000 x 1500 picture on a page 600 points wide becomes 600 x 450. A picture of zero width
  // gets height 0 instead of a division by zero.
  const double height = pictureSize.width() > 0 ? double(pictureSize.height()) / pictureSize.width() * width : 0;
  ExPage page = _record(pageNumber, ExPageType::picture, QSizeF(width, height));
  page.picturePath = picturePath;
  return page;
}

std::vector<ExPage> AddPageRecords::importedPages(const QString& fileName,
                                                  const std::vector<QSizeF>& fittedSizes) const {
  std::vector<ExPage> pages;
  for (int i = 0; i < int(fittedSizes.size()); ++i) {
    // With pageNumber 5 and three sizes the records take pages 5, 6 and 7, and their map values
    // are "1", "2" and "3".
    ExPage page = _record(pageNumber + i, ExPageType::pdf, fittedSizes[i]);
    page.picturePath = fileName;
    page.map = QString::number(i + 1);
    pages.push_back(std::move(page));
  }
  return pages;
}
