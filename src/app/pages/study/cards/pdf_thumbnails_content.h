#pragma once

#include "database/models/study_document.h"

#include <QCoroTask>
#include <QWidget>

#include <memory>
#include <optional>

class DocumentController;
class PdfThumbnailList;
class QVBoxLayout;
class StudyDetailVisualController;

// The thumbnails sub-tab of the page navigator: the followed document's
// pages from the document the viewer has loaded (one shared load),
// filtered by page number through the navigator's query. Before the document is loaded it shows
// the loading state; a document that cannot be opened shows that it
// failed, not a load that never ends.
class PdfThumbnailsContent : public QWidget {
 public:
  PdfThumbnailsContent(QWidget* parent, std::shared_ptr<DocumentController> documents,
                       std::shared_ptr<StudyDetailVisualController> visual);

  void showDocument(const std::optional<StudyDocument>& document);
  // The navigator's search text, untrimmed, as typed.
  void setQuery(const QString& query);
  // The list once the document is loaded and has matching pages.
  PdfThumbnailList* list() const;
  // The title of the state shown in place of the list; empty with a list.
  QString stateTitle() const;

 private:
  void _show(QWidget* content);
  QCoro::Task<void> _openAsync(StudyDocument document, quint64 open);
  QWidget* _state(const QString& glyph, const QString& title, const QString& message, bool loading);
  QWidget* _buildLoaded(QWidget* parent, const std::shared_ptr<class PdfDocument>& document, bool failed);

  std::shared_ptr<DocumentController> _documents;
  std::shared_ptr<StudyDetailVisualController> _visual;
  std::optional<StudyDocument> _document;
  QString _query;
  QVBoxLayout* _slot;
  QWidget* _content = nullptr;
  // Raised by every document shown; an open for an older one stops.
  quint64 _opens = 0;
};
