#pragma once

#include "database/models/beautified_handwriting_glyph.h"
#include "toolkit/rx/rx.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// The beautified glyphs of the open study set.
class BeautifiedHandwritingController {
 public:
  virtual ~BeautifiedHandwritingController() = default;

  virtual std::optional<BeautifiedHandwritingGlyph> getGlyph(const QString& filePathName,
                                                             const QString& glyphId) const = 0;
  // Copies of the document's glyphs in memory; empty when none.
  virtual std::vector<BeautifiedHandwritingGlyph> getDocumentGlyphs(const QString& filePathName) const = 0;
  // The page's stored glyphs followed by the glyphs a beautification shows
  // there before it is stored; a store without such previews has the
  // stored ones.
  virtual std::vector<BeautifiedHandwritingGlyph> getPageGlyphs(const QString& filePathName,
                                                                qint64 pageNumber) const {
    std::vector<BeautifiedHandwritingGlyph> glyphs = getDocumentGlyphs(filePathName);
    std::erase_if(glyphs, [&](const BeautifiedHandwritingGlyph& glyph) { return glyph.pageNumber != pageNumber; });
    return glyphs;
  }
  // Makes exactly these glyphs the hidden ones, which pages leave out while
  // something else shows them (an empty list shows every glyph again).
  virtual void replaceHiddenGlyphs(std::vector<BeautifiedHandwritingGlyph> glyphs) = 0;
  // All or nothing: a missing glyph or a failed write answers false and
  // changes nothing. An empty list answers true.
  virtual QCoro::Task<bool> updateGlyphsAsync(std::vector<BeautifiedHandwritingGlyph> glyphs) = 0;
  // All or nothing; false for an empty list.
  virtual QCoro::Task<bool> addGlyphsAsync(std::vector<BeautifiedHandwritingGlyph> glyphs) = 0;
  // The glyphs removed; ids not found, or whose row stayed, are passed over.
  virtual QCoro::Task<std::vector<BeautifiedHandwritingGlyph>> deleteGlyphsAsync(QString filePathName,
                                                                                 QStringList glyphIds) = 0;
  // Drops what is loaded and reads the open scopes again.
  virtual QCoro::Task<void> reloadAsync() = 0;

  // Raised by one on every change that shows; views that painted an older
  // value repaint.
  tk::Rx<qint64> glyphStateRevision{0};
};
