#pragma once

#include "models/doc_card_with_detail.h"
#include "models/study_card_review_snapshot.h"
#include "pages/command/card_canvas_delete_snapshot.h"
#include "pages/command/command_base.h"
#include "pages/command/i_undoable.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class PdfCardController;

// Deletes a card with all its contents: their canvas drawings, their places
// in the link containers, their picture files and the card's review data.
// Undo brings every part back; when one part cannot come back, the parts
// already back are removed again.
class CommandDeleteCard : public CommandBase, public IUndoable {
 public:
  struct DeletedPicture {
    QByteArray data;
    QString path;
  };

  explicit CommandDeleteCard(QString cardId);

  QCoro::Task<bool> excuteAsync() override;
  QCoro::Task<bool> undoAsync() override;

  // The stored card the last run found.
  std::shared_ptr<DocCardWithDetail> docCardExHasDelete;
  // The pictures the last run deleted.
  std::vector<DeletedPicture> deletedPictures;
  std::shared_ptr<PdfCardController> cardController;
  QString cardId;
  std::optional<StudyCardReviewSnapshot> reviewSnapshot;
  std::optional<CardCanvasDeleteSnapshot> canvasSnapshot;

 private:
  std::vector<DocCardContent> _contentRecords() const;
  QCoro::Task<void> _deletePicturesAsync();
  QCoro::Task<bool> _restorePicturesAsync() const;
  QCoro::Task<void> _deleteRestoredPicturesAsync() const;
  void _repaint() const;

  bool _canvasSnapshotTaken = false;
};
