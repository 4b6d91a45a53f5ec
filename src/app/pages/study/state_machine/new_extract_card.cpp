/*
 * Builds in memory a card that owns exactly one extract content. The two are tied in both
 * directions: the content carries the card's id and the card's contentIds lists the content's id,
 * so both ids are made before either side is finished.
 */
#include "pages/study/state_machine/new_extract_card.h"

#include "controllers/auto_extract_style_controller.h"
#include "controllers/document_view_matrix.h"

#include <QUuid>

namespace {

QString newUuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

}  // namespace

std::shared_ptr<DocCardWithDetail> newExtractCard(const StudySet& studySet, const QString& filePathName,
                                                  EPickType type, QRgb color,
                                                  const AutoExtractStyleController* styles,
                                                  const QTransform& view) {
  // Read once, so that the card's two times and the content's creation time are equal.
  const QDateTime now = QDateTime::currentDateTime();
  auto card = std::make_shared<DocCardWithDetail>();
  card->card.id = newUuid();
  card->card.studysetId = studySet.id;
  card->card.color = color;
  card->card.creationTime = card->card.lastUpdateTime = now;
  DocCardContent content;
  content.id = newUuid();
  content.cardId = card->card.id;
  content.filePathName = filePathName;
  content.studysetId = studySet.id;
  content.type = type;
  content.color = color;
  // styles may be null; the content then gets borderFill whatever its type.
  content.extractDisplayStyle = styles ? styles->defaultStyleForPickType(type) : EExtractDisplayStyle::borderFill;
  content.position = DocumentViewMatrix::toText(view);
  content.sortIndex = 0;
  content.creationTime = now;
  card->card.contentIds = {content.id};
  // The move empties content, so its id has to be in contentIds before this line.
  card->contents.push_back(std::make_shared<DocCardContentEx>(std::move(content)));
  return card;
}
