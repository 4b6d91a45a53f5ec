/*
 * Builds a mind map node for the card, places it, and hands card, node and picture to one awaited
 * command. Selection, node size and the revision are touched only after that command succeeds, so
 * a failed store leaves them as they were.
 */
#include "pages/study/state_machine/rect_extract_card.h"

#include "controllers/mind_map_controller_impl.h"
#include "controllers/pdf_card_controller.h"
#include "models/doc_card_with_detail.h"
#include "pages/command/command_manager.h"

#include <QUuid>

namespace rect_extract_card {

QCoro::Task<bool> addAsync(std::shared_ptr<DocCardWithDetail> card, QByteArray picture,
                           std::shared_ptr<CommandManager> commands, std::shared_ptr<PdfCardController> cards,
                           std::shared_ptr<MindMapControllerImpl> mindMaps) {
  if (!card || card->contents.empty() || picture.isEmpty() || !commands || !cards || !mindMaps) co_return false;
  const auto content = card->contents.front();
  // A fresh UUID gives each extract its own file name, set before the card goes to the node
  // builder and the command.
  content->content.extractPicture = QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".jpg");
  const auto node = mindMaps->buildCardMindNode(*card);
  const QPointF position = mindMaps->calculateNewCardNodePosition(*node, *card);
  if (!co_await commands->commandAddExtractAsync(content, card, position, node, picture)) co_return false;
  mindMaps->comfirmVisual(node->rect());
  mindMaps->selectNode(node->id(), false);
  cards->setSelection(card, content);
  mindMaps->caculateUISize(*node, true);
  mindMaps->nodeRevision().set(mindMaps->nodeRevision().value() + 1);
  co_return true;
}

}  // namespace rect_extract_card
