#pragma once

#include "folira/pdfium/pdf_document_listenable.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class PdfDocument;
class PdfDocumentRef;

// Loads the shared document of a reference and builds its content anew
// whenever the document's loading state changes. The builder gets no
// document while it loads or when it failed to load.
class PdfDocumentViewBuilder : public QWidget {
  Q_OBJECT

 public:
  using Builder = std::function<QWidget*(QWidget* parent, const std::shared_ptr<PdfDocument>& document)>;

  PdfDocumentViewBuilder(std::shared_ptr<const PdfDocumentRef> documentRef, Builder builder,
                         QWidget* parent = nullptr);
  ~PdfDocumentViewBuilder() override;

  // Another reference to the same file keeps the listener; one to another
  // file moves it and loads that file.
  void setDocumentRef(std::shared_ptr<const PdfDocumentRef> documentRef);
  const std::shared_ptr<PdfDocumentListenable>& listenable() const { return _listenable; }
  QWidget* content() const { return _content; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void _attachDocumentRef(std::shared_ptr<const PdfDocumentRef> documentRef);
  void _detach();
  void _onDocumentChanged();

  std::shared_ptr<const PdfDocumentRef> _documentRef;
  Builder _builder;
  std::shared_ptr<PdfDocumentListenable> _listenable;
  PdfDocumentListener _listener;
  QPointer<QWidget> _content;
};
