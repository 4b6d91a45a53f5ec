#pragma once

#include <QByteArray>
#include <QCoroTask>

#include <memory>

class CommandManager;
class MindMapControllerImpl;
class PdfCardController;
struct DocCardWithDetail;

namespace rect_extract_card {

// Stores a new card of one rectangle extract with its picture and a node on
// the current mind map as one undoable step, then picks the card and the
// node. The picture exists before the card does: an empty one stores
// nothing, and the one command writes the file and takes it away on undo.
// False when nothing was stored.
QCoro::Task<bool> addAsync(std::shared_ptr<DocCardWithDetail> card, QByteArray picture,
                           std::shared_ptr<CommandManager> commands, std::shared_ptr<PdfCardController> cards,
                           std::shared_ptr<MindMapControllerImpl> mindMaps);

}  // namespace rect_extract_card
