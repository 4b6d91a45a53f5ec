/*
 * Shows the bookmarks of one PDF document, or a state message in their place. showDocument starts
 * the bookmark load and the opening of the file side by side and puts up a loading state;
 * _openAsync then resolves the path and swaps in a view that uses _buildLoaded for its content.
 * What is shown sits in a single slot, and the query is remembered here so that a list built later
 * still gets it.
 */
#include "pages/study/study_document_bookmark_view.h"

#include "controllers/pdf_layout_controller.h"
#include "controllers/study_document_bookmark_controller.h"
#include "base/registered_controller.h"
#include "pages/study/cards/followed_pdf.h"
#include "pages/study/cards/list_state_view.h"
#include "pages/study/cards/pdf_bookmark_list.h"
#include "pages/study/study_detail_locate_helper.h"
#include "toolkit/async/detach.h"

#include <QPointer>
#include <QVBoxLayout>

StudyDocumentBookmarkView::StudyDocumentBookmarkView(QWidget* parent,
                                                     std::shared_ptr<StudyDocumentBookmarkController> bookmarks,
                                                     std::shared_ptr<DocumentController> documents,
                                                     std::shared_ptr<CommandManager> commands,
                                                     std::shared_ptr<StudyDetailVisualController> visual)
    : QWidget(parent),
      _bookmarks(std::move(bookmarks)),
      _documents(std::move(documents)),
      _commands(std::move(commands)),
      _visual(std::move(visual)) {
  setObjectName(QStringLiteral("study_document_bookmark_view"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  _slot = new QVBoxLayout;
  _slot->setContentsMargins(0, 0, 0, 0);
  layout->addLayout(_slot, 1);
  showDocument(std::nullopt);
}

void StudyDocumentBookmarkView::setQuery(const QString& query) {
  _query = query;
  if (PdfBookmarkList* shown = list()) shown->setQuery(query);
}

QWidget* StudyDocumentBookmarkView::_state(const QString& glyph, const QString& title, const QString& message,
                                           bool loading) {
  return list_state_view::build(this, QStringLiteral("bookmark_document_state"), glyph, title, message, loading);
}

void StudyDocumentBookmarkView::_show(QWidget* content) {
  // Only one widget lives in the slot: deleting the old one also takes it out of the layout.
  delete _content;
  _content = content;
  _slot->addWidget(content);
}

void StudyDocumentBookmarkView::showDocument(const std::optional<StudyDocument>& document) {
  _document = document;
  // Raised on each call, even for no document, so an open still in flight finds its number
  // outdated: open 1 waits for A's path, showing B raises the count to 2, and A's result is
  // dropped because 1 differs from 2.
  ++_opens;
  if (!document) {
    _show(_state(QStringLiteral("★"), QStringLiteral("请选择一个 PDF 文档"),
                 QStringLiteral("当前视口还没有打开文档，添加书签后会在这里按页码显示。"), false));
    return;
  }
  if (document->type != DocumentType::pdf) {
    _show(_state(QStringLiteral("▤"), QStringLiteral("当前文档不是 PDF"),
                 QStringLiteral("书签仅支持 PDF 文档，zeri暂不支持页面书签。"), false));
    return;
  }
  tk::detach(_bookmarks->loadForDocumentAsync(*document), QStringLiteral("loading bookmarks"));
  _show(_buildLoaded(this, nullptr, false));
  tk::detach(_openAsync(*document, _opens), QStringLiteral("opening the bookmarks' document"));
}

QCoro::Task<void> StudyDocumentBookmarkView::_openAsync(StudyDocument document, quint64 open) {
  const QPointer<StudyDocumentBookmarkView> self(this);
  const std::optional<QString> path = co_await followed_pdf::resolvePathAsync(document);
  if (!self || open != _opens) co_return;
  if (!path) {
    _show(_buildLoaded(this, nullptr, true));
    co_return;
  }
  _show(followed_pdf::buildView(this, *path, [this](QWidget* parent, const std::shared_ptr<PdfDocument>& pdf,
                                                    bool failed) { return _buildLoaded(parent, pdf, failed); }));
}

QWidget* StudyDocumentBookmarkView::_buildLoaded(QWidget* parent, const std::shared_ptr<PdfDocument>& pdf,
                                                 bool failed) {
  QWidget* shown = nullptr;
  // Failure is tested first, because an unresolved path also arrives with no PDF and would
  // otherwise look like one still loading.
  if (failed) {
    shown = _state(QStringLiteral("⚠"), QStringLiteral("PDF 打开失败"),
                   QStringLiteral("无法打开这个 PDF 文件，请确认文件存在且未损坏。"), false);
  } else if (!pdf || !_document) {
    shown = _state(QStringLiteral("⌛"), QStringLiteral("PDF 正在加载"),
                   QStringLiteral("请稍等片刻，文档加载完成后会自动显示书签。"), true);
  } else {
    // Without a registered layout controller the list starts with empty page entries.
    const auto layout = registeredController<PdfLayoutController>();
    auto* list = new PdfBookmarkList(
        nullptr, pdf, layout ? layout->getPageInfo(_document->filePathName) : PdfBookmarkList::Entries(), *_document,
        _bookmarks, _commands, [visual = _visual, documents = _documents](int pageNumber) {
          tk::detach(StudyDetailLocateHelper::goToPdfPageAsync(visual, documents, pageNumber),
                     QStringLiteral("going to a bookmarked page"));
        });
    list->setQuery(_query);
    shown = list;
  }
  // State widgets are built under this view and the list without a parent, so both are handed to
  // the requested parent here.
  shown->setParent(parent);
  return shown;
}

PdfBookmarkList* StudyDocumentBookmarkView::list() const {
  // The list has no meta-object of its own: it is found by its name.
  if (!_content) return nullptr;
  // The list may be the content itself or lie inside the view that followed_pdf built, so both
  // places are looked at.
  QWidget* found = _content->objectName() == QStringLiteral("pdf_bookmark_list")
                       ? _content
                       : _content->findChild<QWidget*>(QStringLiteral("pdf_bookmark_list"));
  // The cast rests on the name alone, so no other kind of widget in the content may use it.
  return static_cast<PdfBookmarkList*>(found);
}

QString StudyDocumentBookmarkView::stateTitle() const {
  if (PdfBookmarkList* shown = list()) return shown->stateTitle();
  if (!_content) return {};
  // The state may itself be the content, as when no document is chosen, or sit deeper inside the
  // PDF view.
  const QString own = list_state_view::titleOf(_content);
  return !own.isEmpty() ? own : list_state_view::titleOf(_content->findChild<QWidget*>(QStringLiteral("bookmark_document_state")));
}
