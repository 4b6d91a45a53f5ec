#pragma once

#include "services/import/document_conflict_action.h"
#include "pages/import/modal_card_dialog.h"

// Asks what to do with a document being added to a study set that holds a
// document of the same file name: open the one there, replace its file, or
// import a numbered copy. The close button, Escape and a tap beside the card
// answer nothing, which callers take as cancel.
class DocumentConflictDialog : public ModalCardDialog<DocumentConflictAction> {
 public:
  explicit DocumentConflictDialog(QString fileName, QWidget* parent = nullptr);

  static QCoro::Task<Answer> showAsync(tk::OverlayHost& host, QString fileName);

  const QString fileName;

 private:
  QWidget* _buildCard();
};
