#pragma once

#include "models/doc_card_content_ex.h"
#include "models/doc_card_with_detail.h"
#include "pages/command/card_canvas_delete_snapshot.h"
#include "pages/command/card_content_creation.h"
#include "pages/command/command_base.h"
#include "pages/command/i_undoable.h"

#include <QByteArray>

#include <memory>
#include <optional>

class PdfCardController;

// Appends one content to a card, storing the card with it when it is not
// stored yet. Undo takes the content away with its canvas drawings, its
// place in the link containers and its picture file, and keeps all of it
// for the redo.
class CommandAddNewExtract : public CommandBase, public IUndoable, public CardContentCreation {
 public:
  CommandAddNewExtract(std::shared_ptr<DocCardContentEx> content, std::shared_ptr<DocCardWithDetail> card,
                       std::optional<QByteArray> rectExtractPictureFile = std::nullopt);

  QCoro::Task<bool> excuteAsync() override;
  QCoro::Task<bool> undoAsync() override;

  QString createdCardId() const override { return card->card.id; }
  QString createdContentId() const override { return content->content.id; }

  std::shared_ptr<DocCardWithDetail> card;
  std::shared_ptr<DocCardContentEx> content;
  // The picture of a rectangle extraction: given by the tool, or read back
  // by the first undo.
  std::optional<QByteArray> rectExtractPictureFile;
  std::shared_ptr<PdfCardController> cardController;
  std::optional<CardCanvasDeleteSnapshot> canvasSnapshot;

 private:
  // False when the picture cannot be stored; a file already there stays.
  QCoro::Task<bool> _writePictureAsync();
  void _deleteWrittenPicture();
  QCoro::Task<void> _takePictureAwayAsync();
  void _refresh() const;

  bool _canvasSnapshotTaken = false;
  std::optional<QString> _writtenPicture;
};
