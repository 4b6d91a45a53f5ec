#pragma once

#include "models/doc_card_content_ex.h"
#include "models/doc_card_with_detail.h"
#include "models/study_card_review_snapshot.h"
#include "pages/command/card_canvas_delete_snapshot.h"
#include "pages/command/command_base.h"
#include "pages/command/i_undoable.h"

#include <QByteArray>

#include <memory>
#include <optional>

// Takes one content out of its card with its canvas drawings, its place in
// the link containers and its picture file. The card's last content takes
// the card and its review data along; undo brings all of it back, the
// content at its former place.
class CommandDeleteExtract : public CommandBase, public IUndoable {
 public:
  CommandDeleteExtract(std::shared_ptr<DocCardWithDetail> card, std::shared_ptr<DocCardContentEx> content)
      : card(std::move(card)), content(std::move(content)) {}

  QCoro::Task<bool> excuteAsync() override;
  QCoro::Task<bool> undoAsync() override;

  std::shared_ptr<DocCardWithDetail> card;
  std::shared_ptr<DocCardContentEx> content;
  // Read again by every run.
  std::optional<QByteArray> pictureBytes;
  std::optional<CardCanvasDeleteSnapshot> canvasSnapshot;
  // Captured by every run that empties the card.
  std::optional<StudyCardReviewSnapshot> reviewSnapshot;

 private:
  bool _canvasSnapshotTaken = false;
};
