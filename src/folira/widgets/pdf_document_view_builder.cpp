/*
 * Attaching resolves a reference to its listenable, registers the widget's one listener object,
 * starts the load and builds content at once from whatever state exists then. Each later
 * notification runs the builder again, so content is replaced as a whole and keeps nothing between
 * states.
 */
#include "folira/widgets/pdf_document_view_builder.h"

#include "folira/pdfium/pdf_document_ref.h"
#include "toolkit/async/detach.h"

PdfDocumentViewBuilder::PdfDocumentViewBuilder(std::shared_ptr<const PdfDocumentRef> documentRef, Builder builder,
                                               QWidget* parent)
    : QWidget(parent),
      _builder(std::move(builder)),
      _listener(std::make_shared<const std::function<void()>>([this] { _onDocumentChanged(); })) {
  _attachDocumentRef(std::move(documentRef));
}

// The listener captures this, so it has to leave the listenable, which others may share, before
// the widget is gone.
PdfDocumentViewBuilder::~PdfDocumentViewBuilder() { _detach(); }

void PdfDocumentViewBuilder::setDocumentRef(std::shared_ptr<const PdfDocumentRef> documentRef) {
  if (_documentRef && documentRef && _documentRef->equals(*documentRef)) return;
  _detach();
  _attachDocumentRef(std::move(documentRef));
}

void PdfDocumentViewBuilder::_attachDocumentRef(std::shared_ptr<const PdfDocumentRef> documentRef) {
  _documentRef = std::move(documentRef);
  _listenable = _documentRef->resolveListenable();
  _listenable->addListener(_listener);
  tk::detach(_listenable->load(), QStringLiteral("loading a document view"));
  _onDocumentChanged();
}

void PdfDocumentViewBuilder::_detach() {
  if (_listenable) _listenable->removeListener(_listener);
  _listenable.reset();
}

void PdfDocumentViewBuilder::_onDocumentChanged() {
  // The QPointer turns null on deletion, so a builder that returns no widget simply leaves the
  // view empty.
  delete _content;
  _content = _builder(this, _listenable ? _listenable->document() : nullptr);
  if (!_content) return;
  _content->setGeometry(rect());
  _content->show();
}

void PdfDocumentViewBuilder::resizeEvent(QResizeEvent*) {
  if (_content) _content->setGeometry(rect());
}
