#pragma once

#include "controllers/document_controller.h"
#include "controllers/mind_map_controller.h"
#include "controllers/pdf_card_controller.h"
#include "pages/command/command_base.h"
#include "pages/command/i_undoable.h"
#include "base/registered_controller.h"

#include <QHash>
#include <QString>

#include <memory>

// The colour of a card, which all its contents take; undo gives each
// content its own earlier colour back.
class CommandUpdateCardColor : public CommandBase, public IUndoable {
 public:
  CommandUpdateCardColor(QString cardId, quint32 color)
      : cardId(std::move(cardId)),
        color(color),
        cards(registeredController<PdfCardController>()),
        documents(registeredController<DocumentController>()),
        mindMaps(registeredController<MindMapController>()) {}

  QCoro::Task<bool> excuteAsync() override;
  QCoro::Task<bool> undoAsync() override;

  QString cardId;
  quint32 color;
  quint32 oldCardColor = 0;
  QHash<QString, quint32> oldContentColors;
  std::shared_ptr<PdfCardController> cards;
  std::shared_ptr<DocumentController> documents;
  std::shared_ptr<MindMapController> mindMaps;

 private:
  // Each viewer of the card's documents once, then the card's nodes.
  void _refresh(const DocCardWithDetail& card) const;
};
