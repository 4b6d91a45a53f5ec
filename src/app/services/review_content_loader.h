#pragma once

#include "database/repos/stroke_repository.h"
#include "database/models/review_card.h"
#include "services/review_document_sources.h"
#include "services/review_resolved_content.h"
#include "services/review_tape_resolver.h"

#include <QCoroTask>
#include <QHash>
#include <QSet>

#include <memory>

class StrokeLoader;

// Reads what the faces of one review card show and resolves it: the cards,
// mind maps and glyphs are read anew for every card; the study set's other
// document rows are read once per study set and kept for the session, its
// strokes once per document or card canvas, when it is first drawn (a set
// may hold millions of strokes over many documents). Strokes come through
// the stroke document cache, as the document's own page reads them, so a
// document opened before, there or in an earlier session, is read from the
// cache instead of its rows.
class ReviewContentLoader {
 public:
  explicit ReviewContentLoader(std::shared_ptr<StrokeRepository> strokes = nullptr);

  // None when the card's study card is gone. The faces draw the strokes of
  // card canvases only, so the answer's document preview comes without the
  // strokes of its document unless an earlier card read them.
  QCoro::Task<std::shared_ptr<const ReviewResolvedContent>> loadAsync(ReviewCard card);
  // The content again, its document preview with the strokes of its
  // document; the content itself when it has no document preview.
  QCoro::Task<std::shared_ptr<const ReviewResolvedContent>> withDocumentStrokesAsync(
      std::shared_ptr<const ReviewResolvedContent> content, QString studySetId);
  // The tape layers a question block shows covered: its text and geometry
  // tapes and, on a card canvas, the visible tapes drawn on that canvas.
  int tapeLayersOf(const ReviewResolvedContentBlock& block) const;

 private:
  struct StudySetRows {
    ReviewDocumentSources sources;
    ReviewTapeGroups tapes;
    QHash<QString, bool> layerVisible;
    // The documents whose strokes are in sources.
    QSet<QString> strokeFiles;
  };
  QCoro::Task<StudySetRows*> _rowsAsync(QString studySetId);
  QCoro::Task<void> _loadStrokesAsync(StudySetRows& rows, QString studySetId, QSet<QString> files);

  std::shared_ptr<StrokeLoader> _strokes;
  QHash<QString, std::shared_ptr<StudySetRows>> _rowsByStudySet;
};
