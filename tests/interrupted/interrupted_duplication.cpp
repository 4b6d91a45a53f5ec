/*
 * Seeds one study set whose rows refer to each other by id and to files by path relative to the
 * set's folder, then runs the copy through StudyController. The rows must agree among themselves
 * and with the four files written at the end, so an id or path changed in one place has to change
 * in the others too.
 */
#include "interrupted_duplication.h"

#include "app/pages/command/study_set_rows.h"
#include "controllers/study_controller.h"

namespace interrupted_duplication {

using tk::test::insertRow;

void layOutSource(const QString& studySetId, const QString& folder) {
  const std::string set = studySetId.toStdString();
  // The entry ex:ex1 in the page order and the key in the margins both name the ExPages row ex1
  // inserted next.
  insertRow("StudyDocuments", {{"studysetId", set},
                               {"filePathName", "book.pdf"},
                               {"aliasName", "book.pdf"},
                               {"position", ""},
                               {"pageOrder", R"(["pdf:1","ex:ex1"])"},
                               {"pageMargins", R"({"ex:ex1":{"top":0,"bottom":0}})"}});
  insertRow("ExPages", {{"id", "ex1"}, {"studySetId", set}, {"filePathName", "book.pdf"}, {"type", 2},
                        {"pageNumber", 2}, {"picturePath", "resources/ex_page_picture/p.pdf"}});
  insertRow("DocumentLayers", {{"id", "layer1"}, {"studySetId", set}, {"filePathName", "book.pdf"}});
  // Strokes s0 to s11 alternate between pages 1 and 2, six on each, all on layer1.
  for (int stroke = 0; stroke < 12; ++stroke) {
    insertRow("DrawPaths", {{"id", "s" + std::to_string(stroke)}, {"studySetId", set}, {"filePathName", "book.pdf"},
                            {"layerId", "layer1"}, {"pageNumber", 1 + stroke % 2}, {"points", "[1,2,3]"}});
  }
  insertRow("TextOrPictureInfos", {{"id", "pic1"}, {"studySetId", set}, {"filePathName", "book.pdf"}, {"type", 1},
                                   {"data", "pictures/a.png"}});
  // Card and content point at each other: c1 lists cc1 in contentIds, and cc1 names c1 as its
  // cardId.
  insertRow("DocCards", {{"id", "c1"}, {"studysetId", set}, {"linkBy", "[]"}, {"contentIds", R"(["cc1"])"}});
  insertRow("DocCardContents", {{"id", "cc1"}, {"cardId", "c1"}, {"studysetId", set}, {"filePathName", "book.pdf"},
                                {"type", 1}, {"extractPicture", "extracts/e.png"}, {"includeHyperLinks", "[]"}});
  // The review rows form a chain from group to r1 to rr1, with r1 also tied to card c1; cardCount
  // matches the single card.
  insertRow("ReviewCardGroups", {{"id", "group"}, {"studySetId", set}, {"cardCount", 1}});
  insertRow("ReviewCards", {{"id", "r1"}, {"studySetId", set}, {"groupId", "group"}, {"studyCardId", "c1"}});
  insertRow("ReviewRecords", {{"id", "rr1"}, {"reviewCardId", "r1"}, {"reviewedAt", 1}, {"difficulty", 1}});
  // Large enough that a kill at a random moment often finds files being
  // copied.
  tk::test::writeFile(folder + "/book.pdf", QByteArray(3 * 1024 * 1024, 'b'));
  tk::test::writeFile(folder + "/resources/ex_page_picture/p.pdf", QByteArray(1024 * 1024 + 7, 'p'));
  tk::test::writeFile(folder + "/pictures/a.png", "picture");
  tk::test::writeFile(folder + "/extracts/e.png", "extract");
}

// Yields true only when the controller returns a value; the local shared_ptr keeps the controller
// alive until the awaited copy finishes.
QCoro::Task<bool> duplicateAsync(QString studySetId) {
  const auto library = std::make_shared<StudyController>();
  co_return (co_await library->duplicateStudySetAsync(studySetId, {}, {}, {})).has_value();
}

}  // namespace interrupted_duplication
