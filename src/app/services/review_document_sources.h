#pragma once

#include "database/models/beautified_handwriting_glyph.h"
#include "database/models/doc_card_content.h"
#include "database/models/document_layer.h"
#include "database/models/draw_path.h"
#include "database/models/ex_page.h"
#include "database/models/infinite_canvas_config.h"
#include "database/models/study_document.h"
#include "database/models/tape.h"
#include "database/models/text_or_picture_info.h"

#include <QHash>
#include <QString>

#include <vector>

// The rows of one study set that the document previews read, each grouped
// by its document's filePathName. A review session groups them once per
// study set and hands the same groups in for every card.
struct ReviewDocumentSources {
  struct Rows {
    std::vector<InfiniteCanvasConfig> canvasConfigs;
    std::vector<StudyDocument> documents;
    std::vector<TextOrPictureInfo> objects;
    DrawPathList strokes;
    std::vector<ExPage> exPages;
    std::vector<BeautifiedHandwritingGlyph> glyphs;
    std::vector<DocumentLayer> layers;
    std::vector<DocCardContent> contents;
    std::vector<Tape> tapes;
  };

  QHash<QString, InfiniteCanvasConfig> canvasConfigs;
  QHash<QString, StudyDocument> documents;
  QHash<QString, std::vector<TextOrPictureInfo>> objects;
  QHash<QString, DrawPathList> strokes;
  QHash<QString, std::vector<ExPage>> exPages;
  QHash<QString, std::vector<BeautifiedHandwritingGlyph>> glyphs;
  QHash<QString, std::vector<DocumentLayer>> layers;
  // Every card content of the study set, by the document it was cut from.
  QHash<QString, std::vector<DocCardContent>> contents;
  QHash<QString, std::vector<Tape>> tapes;

  // Rows keep their given order inside each group; of several documents or
  // configurations with one filePathName the last wins.
  static ReviewDocumentSources group(Rows rows);
  // Glyphs are read anew for every card; only their groups are replaced.
  void regroupGlyphs(std::vector<BeautifiedHandwritingGlyph> glyphs);
};
