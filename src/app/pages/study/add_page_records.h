#pragma once

#include "database/models/ex_page.h"
#include "database/models/study_document.h"

#include <QSize>
#include <QSizeF>

#include <optional>
#include <vector>

class PageInfo;

// What the tile "当前模板" copies: the kind of the current page's base page
// (the page a logical page wraps, unwrapped to the end) and its source.
struct AddPageTemplate {
  enum class Kind { pdfPage, picturePage, blankPage };

  Kind kind = Kind::blankPage;
  // As stored: a PDF page's file (none: the document's own PDF), a picture
  // page's image.
  std::optional<QString> picturePath;
  // A PDF page: its page number in that file.
  std::optional<int> sourcePageNumber;

  // An inserted PDF or picture page ("ex:" key) takes its stored source
  // from its record; raises std::runtime_error when there is none.
  static AddPageTemplate of(const PageInfo& entry, const std::vector<ExPage>& exPages);
};

// The inserted-page records of the add-page flow: every record gets a new
// id, the document's keys and the current time; sizes are whole points.
struct AddPageRecords {
  StudyDocument document;
  // The 1-based page number of the first new page.
  int pageNumber = 1;
  // The current page's size in points, without expansions.
  QSizeF pageSize;

  // A copy of the template; none: a blank page. Both of the current size.
  ExPage templatePage(const std::optional<AddPageTemplate>& copied) const;
  // A picture at the current page's width, keeping its aspect ratio.
  ExPage picturePage(const QString& picturePath, QSize pictureSize) const;
  // Page i is page i + 1 of the file, at its fitted size.
  std::vector<ExPage> importedPages(const QString& fileName, const std::vector<QSizeF>& fittedSizes) const;

 private:
  ExPage _record(int pageNumber, ExPageType type, QSizeF size) const;
};
