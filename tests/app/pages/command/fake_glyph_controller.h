/*
 * Stores glyphs in a map from document path to an ordered list, which lets tests check order as
 * well as content. Reads hand out copies, while writes go through a private lookup that returns a
 * pointer into the list. Tests steer failures through two public fields: an id whose update is
 * refused and a countdown of refused adds.
 */
#pragma once

#include "controllers/beautified_handwriting_controller.h"

#include <algorithm>
#include <map>

// The glyphs of each document in memory. An update stops at a glyph that
// refuses its write, the ones before it staying written; adds can be
// refused a given number of times.
class FakeGlyphController : public BeautifiedHandwritingController {
 public:
  QCoro::Task<void> reloadAsync() override { co_return; }
  std::optional<BeautifiedHandwritingGlyph> getGlyph(const QString& filePathName,
                                                     const QString& glyphId) const override {
    // The private lookup indexes the map and may insert an empty list for an unknown document, so
    // it is not const and the cast is needed to share it.
    const auto* found = const_cast<FakeGlyphController*>(this)->find(filePathName, glyphId);
    return found ? std::optional(*found) : std::nullopt;
  }
  std::vector<BeautifiedHandwritingGlyph> getDocumentGlyphs(const QString& filePathName) const override {
    const auto found = glyphs.find(filePathName);
    return found == glyphs.end() ? std::vector<BeautifiedHandwritingGlyph>{} : found->second;
  }
  QCoro::Task<bool> updateGlyphsAsync(std::vector<BeautifiedHandwritingGlyph> updated) override {
    for (const auto& glyph : updated) {
      auto* stored = find(glyph.filePathName, glyph.id);
      // A glyph that is not stored stops the batch just as a refused one does.
      if (!stored || glyph.id == refusedWrite) co_return false;
      *stored = glyph;
    }
    co_return true;
  }
  QCoro::Task<bool> addGlyphsAsync(std::vector<BeautifiedHandwritingGlyph> added) override {
    // The empty check comes first, so an empty add fails without using up a refusal. With
    // refusedAdds at 1, the first real add is refused and the counter drops to 0; the next one
    // goes through.
    if (added.empty() || refusedAdds-- > 0) co_return false;
    for (const auto& glyph : added) glyphs[glyph.filePathName].push_back(glyph);
    co_return true;
  }
  QCoro::Task<std::vector<BeautifiedHandwritingGlyph>> deleteGlyphsAsync(QString filePathName,
                                                                         QStringList ids) override {
    std::vector<BeautifiedHandwritingGlyph> removed;
    auto& list = glyphs[filePathName];
    for (const QString& id : ids) {
      const auto found = std::find_if(list.begin(), list.end(), [&](const auto& glyph) { return glyph.id == id; });
      // Unknown ids are skipped, so the caller learns what was really deleted from the returned
      // glyphs, which follow the order of ids.
      if (found == list.end()) continue;
      removed.push_back(*found);
      list.erase(found);
    }
    co_return removed;
  }

  void replaceHiddenGlyphs(std::vector<BeautifiedHandwritingGlyph> hidden) override {
    // Visibility is set afresh for every stored glyph: those missing from hidden become visible
    // again. Ids are compared without the document, so equal ids in two documents are hidden
    // together.
    for (auto& [document, list] : glyphs)
      for (auto& glyph : list)
        glyph.isVisible = std::none_of(hidden.begin(), hidden.end(), [&](const auto& h) { return h.id == glyph.id; });
  }

  QStringList idsOf(const QString& filePathName) {
    QStringList ids;
    for (const auto& glyph : glyphs[filePathName]) ids << glyph.id;
    return ids;
  }

  std::map<QString, std::vector<BeautifiedHandwritingGlyph>> glyphs;
  QString refusedWrite;
  int refusedAdds = 0;

 private:
  // The pointer refers into the vector and stays valid only until that list grows or loses an
  // entry.
  BeautifiedHandwritingGlyph* find(const QString& filePathName, const QString& glyphId) {
    auto& list = glyphs[filePathName];
    const auto found = std::find_if(list.begin(), list.end(), [&](const auto& glyph) { return glyph.id == glyphId; });
    return found == list.end() ? nullptr : &*found;
  }
};
