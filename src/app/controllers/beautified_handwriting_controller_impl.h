#pragma once

#include "controllers/beautified_handwriting_controller.h"
#include "database/models/study_set.h"
#include "database/repos/beautified_handwriting_glyph_repos.h"
#include "toolkit/async/shared_task.h"

#include <map>
#include <memory>
#include <optional>

// The beautified glyphs of the open study set grouped by scope, written
// through BeautifiedHandwritingGlyphRepos before memory changes, with the
// glyphs hidden while something else shows them and the preview glyphs of
// a beautification not yet confirmed (never stored). Runs on the UI event
// loop; must be owned by a shared_ptr.
class BeautifiedHandwritingControllerImpl final
    : public BeautifiedHandwritingController,
      public std::enable_shared_from_this<BeautifiedHandwritingControllerImpl> {
 public:
  explicit BeautifiedHandwritingControllerImpl(
      StudySet studySet,
      std::shared_ptr<BeautifiedHandwritingGlyphRepos> repos = std::make_shared<BeautifiedHandwritingGlyphRepos>());

  // Starts the first load.
  void onInit();
  QCoro::Task<void> ensureLoadedAsync();
  // Also shows every hidden glyph and drops the previews.
  QCoro::Task<void> reloadAsync() override;

  std::optional<BeautifiedHandwritingGlyph> getGlyph(const QString& filePathName,
                                                     const QString& glyphId) const override;
  std::vector<BeautifiedHandwritingGlyph> getDocumentGlyphs(const QString& filePathName) const override;
  // The visible stored glyphs of the page, then the page's previews.
  std::vector<BeautifiedHandwritingGlyph> getPageGlyphs(const QString& filePathName,
                                                        qint64 pageNumber) const override;
  void replaceHiddenGlyphs(std::vector<BeautifiedHandwritingGlyph> glyphs) override;
  // One transaction: every glyph or none is written.
  QCoro::Task<bool> updateGlyphsAsync(std::vector<BeautifiedHandwritingGlyph> glyphs) override;
  QCoro::Task<bool> addGlyphsAsync(std::vector<BeautifiedHandwritingGlyph> glyphs) override;
  QCoro::Task<std::vector<BeautifiedHandwritingGlyph>> deleteGlyphsAsync(QString filePathName,
                                                                         QStringList glyphIds) override;

  void setPreviewGlyphs(std::vector<BeautifiedHandwritingGlyph> glyphs);
  void clearPreviewGlyphs();
  const std::vector<BeautifiedHandwritingGlyph>& previewGlyphs() const { return _previewGlyphs; }

 private:
  QCoro::Task<void> _loadDataAsync();
  BeautifiedHandwritingGlyph* _find(const QString& filePathName, const QString& glyphId);
  void _setVisible(const std::vector<BeautifiedHandwritingGlyph>& glyphs, bool visible);
  void _replaceInBuffer(const BeautifiedHandwritingGlyph& glyph);
  void _notifyChanged();

  StudySet _currentSet;
  std::shared_ptr<BeautifiedHandwritingGlyphRepos> _repos;
  std::map<QString, std::vector<BeautifiedHandwritingGlyph>> _glyphsByDocument;
  std::vector<BeautifiedHandwritingGlyph> _hiddenGlyphs;
  std::vector<BeautifiedHandwritingGlyph> _previewGlyphs;
  std::optional<tk::SharedTask<void>> _loadFuture;
};
