#pragma once

#include "database/models/study_document.h"

#include <QCoroTask>
#include <QWidget>

#include <memory>
#include <optional>

class CommandManager;
class DocumentController;
class PdfDocument;
class QVBoxLayout;
class StudyDocumentOutlineController;
class StudyDocumentOutlineView;

// The outline sub-tab of the page navigator: the followed document's
// outline list once its PDF is loaded (one shared load with the viewer),
// filtered by the navigator's query. Without a document, for a canvas
// document and while the PDF loads it shows that state instead; a PDF that
// cannot be opened stays in its loading state. Each document gets a fresh
// list.
class PdfOutlineContent : public QWidget {
 public:
  PdfOutlineContent(QWidget* parent, std::shared_ptr<StudyDocumentOutlineController> outlines,
                    std::shared_ptr<DocumentController> documents, std::shared_ptr<CommandManager> commands);

  void showDocument(const std::optional<StudyDocument>& document);
  // The navigator's search text, untrimmed, as typed.
  void setQuery(const QString& query);
  // The list once the PDF is loaded.
  StudyDocumentOutlineView* list() const;
  // The title of the state shown in place of the rows; empty with rows.
  QString stateTitle() const;

 private:
  void _show(QWidget* content);
  QWidget* _state(const QString& glyph, const QString& title, const QString& message, bool loading);
  QWidget* _loadingState();
  QCoro::Task<void> _openAsync(StudyDocument document, quint64 open);
  QWidget* _buildLoaded(QWidget* parent, const std::shared_ptr<PdfDocument>& pdf);

  std::shared_ptr<StudyDocumentOutlineController> _outlines;
  std::shared_ptr<DocumentController> _documents;
  std::shared_ptr<CommandManager> _commands;
  std::optional<StudyDocument> _document;
  QString _query;
  QVBoxLayout* _slot;
  QWidget* _content = nullptr;
  // Raised by every document shown; an open for an older one stops.
  quint64 _opens = 0;
};
