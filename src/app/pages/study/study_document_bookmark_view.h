#pragma once

#include "database/models/study_document.h"

#include <QCoroTask>
#include <QWidget>

#include <memory>
#include <optional>

class CommandManager;
class DocumentController;
class PdfBookmarkList;
class PdfDocument;
class QVBoxLayout;
class StudyDetailVisualController;
class StudyDocumentBookmarkController;

// The bookmarks sub-tab of the page navigator: the followed document's
// bookmarks filtered by the navigator's query, each row with a small picture of its
// page from the document the viewer has loaded (one shared load). Before
// the document is loaded it shows the loading state; a document that
// cannot be opened shows that it failed, not a load that never ends.
class StudyDocumentBookmarkView : public QWidget {
 public:
  StudyDocumentBookmarkView(QWidget* parent, std::shared_ptr<StudyDocumentBookmarkController> bookmarks,
                            std::shared_ptr<DocumentController> documents, std::shared_ptr<CommandManager> commands,
                            std::shared_ptr<StudyDetailVisualController> visual);

  // Loads the document's bookmarks; none shows that no document is open.
  void showDocument(const std::optional<StudyDocument>& document);
  // The navigator's search text, untrimmed, as typed.
  void setQuery(const QString& query);
  // The list once the document is loaded.
  PdfBookmarkList* list() const;
  // The title of the state shown in place of the rows; empty with rows.
  QString stateTitle() const;

 private:
  void _show(QWidget* content);
  QWidget* _state(const QString& glyph, const QString& title, const QString& message, bool loading);
  QCoro::Task<void> _openAsync(StudyDocument document, quint64 open);
  QWidget* _buildLoaded(QWidget* parent, const std::shared_ptr<PdfDocument>& pdf, bool failed);

  std::shared_ptr<StudyDocumentBookmarkController> _bookmarks;
  std::shared_ptr<DocumentController> _documents;
  std::shared_ptr<CommandManager> _commands;
  std::shared_ptr<StudyDetailVisualController> _visual;
  std::optional<StudyDocument> _document;
  QString _query;
  QVBoxLayout* _slot;
  QWidget* _content = nullptr;
  // Raised by every document shown; an open for an older one stops.
  quint64 _opens = 0;
};
