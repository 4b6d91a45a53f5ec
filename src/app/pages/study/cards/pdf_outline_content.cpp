/*
 * Keeps one content widget in its layout and replaces it as the document changes. showDocument
 * settles at once what the document's type can tell, and for a PDF shows the loading state and
 * starts _openAsync. That resolves the path and puts in a followed_pdf view, which gets its inner
 * widget from _buildLoaded. The query is stored here as well, so that a list made later starts out
 * filtered.
 */
#include "pages/study/cards/pdf_outline_content.h"

#include "pages/study/cards/followed_pdf.h"
#include "pages/study/cards/list_state_view.h"
#include "pages/study/study_document_outline_view.h"
#include "toolkit/async/detach.h"

#include <QPointer>
#include <QVBoxLayout>

namespace {

// list() finds the outline view by this name, and nothing here sets it on the view, so it must
// match the name the view carries.
const QString outlineListName = QStringLiteral("study_document_outline_view");
const QString outlineStateName = QStringLiteral("outline_document_state");

}  // namespace

PdfOutlineContent::PdfOutlineContent(QWidget* parent, std::shared_ptr<StudyDocumentOutlineController> outlines,
                                     std::shared_ptr<DocumentController> documents,
                                     std::shared_ptr<CommandManager> commands)
    : QWidget(parent),
      _outlines(std::move(outlines)),
      _documents(std::move(documents)),
      _commands(std::move(commands)),
      _slot(new QVBoxLayout(this)) {
  setObjectName(QStringLiteral("pdf_outline_content"));
  _slot->setContentsMargins(0, 0, 0, 0);
  showDocument(std::nullopt);
}

QWidget* PdfOutlineContent::_state(const QString& glyph, const QString& title, const QString& message, bool loading) {
  return list_state_view::build(this, outlineStateName, glyph, title, message, loading);
}

QWidget* PdfOutlineContent::_loadingState() {
  return _state(QStringLiteral("⌛"), QStringLiteral("PDF 正在加载"),
                QStringLiteral("请稍等片刻，文档加载完成后会自动读取内置目录。"), true);
}

void PdfOutlineContent::_show(QWidget* content) {
  // Deleting a widget also takes it out of the layout, so the slot never holds two contents.
  delete _content;
  _content = content;
  _slot->addWidget(content);
}

void PdfOutlineContent::setQuery(const QString& query) {
  _query = query;
  if (StudyDocumentOutlineView* shown = list()) shown->setQuery(query);
}

void PdfOutlineContent::showDocument(const std::optional<StudyDocument>& document) {
  _document = document;
  // Raised before the early returns too, so that leaving a PDF stops its open. The constructor's
  // call makes it 1, a first PDF gets 2 and closing it makes 3; the open resumes with 2, sees 3
  // and ends.
  ++_opens;
  if (!document) {
    _show(_state(QStringLiteral("☰"), QStringLiteral("请选择一个 PDF 文档"),
                 QStringLiteral("当前视口还没有打开文档，打开 PDF 后会在这里显示文档大纲。"), false));
    return;
  }
  if (document->type != DocumentType::pdf) {
    _show(_state(QStringLiteral("▤"), QStringLiteral("当前文档不是 PDF"),
                 QStringLiteral("大纲目录仅支持 PDF 文档，zeri暂不支持目录。"), false));
    return;
  }
  _show(_loadingState());
  tk::detach(_openAsync(*document, _opens), QStringLiteral("opening the outline's document"));
}

QCoro::Task<void> PdfOutlineContent::_openAsync(StudyDocument document, quint64 open) {
  const QPointer<PdfOutlineContent> self(this);
  // self is tested first after the wait, since _opens may be read only while the widget lives.
  const std::optional<QString> path = co_await followed_pdf::resolvePathAsync(document);
  // A document that cannot be reached keeps its loading state.
  if (!self || open != _opens || !path) co_return;
  _show(followed_pdf::buildView(this, *path, [this](QWidget* parent, const std::shared_ptr<PdfDocument>& pdf, bool) {
    return _buildLoaded(parent, pdf);
  }));
}

QWidget* PdfOutlineContent::_buildLoaded(QWidget* parent, const std::shared_ptr<PdfDocument>& pdf) {
  QWidget* shown = nullptr;
  if (!pdf || !_document) {
    shown = _loadingState();
  } else {
    auto* outline = new StudyDocumentOutlineView(nullptr, _outlines, _documents, _commands);
    outline->showDocument(*_document);
    outline->setQuery(_query);
    shown = outline;
  }
  // The outline was made without a parent and the loading state under this widget, so either one
  // is moved to the parent asked for.
  shown->setParent(parent);
  return shown;
}

StudyDocumentOutlineView* PdfOutlineContent::list() const {
  if (!_content) return nullptr;
  // The list may be the content itself or sit deeper inside the followed view, so both places are
  // searched.
  QWidget* found = _content->objectName() == outlineListName ? _content : _content->findChild<QWidget*>(outlineListName);
  return static_cast<StudyDocumentOutlineView*>(found);
}

QString PdfOutlineContent::stateTitle() const {
  // Once there is a list, it answers for itself. Before that the title is on the content, or on a
  // loading state nested inside the followed view.
  if (StudyDocumentOutlineView* shown = list()) return shown->stateTitle();
  if (!_content) return {};
  const QString own = list_state_view::titleOf(_content);
  return !own.isEmpty() ? own : list_state_view::titleOf(_content->findChild<QWidget*>(outlineStateName));
}
