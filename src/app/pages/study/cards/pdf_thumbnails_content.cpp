#include "pages/study/cards/pdf_thumbnails_content.h"

#include "controllers/document_controller.h"
#include "controllers/pdf_layout_controller.h"
#include "folira/pdfium/pdf_document.h"
#include "base/registered_controller.h"
#include "pages/study/cards/followed_pdf.h"
#include "pages/study/cards/list_state_view.h"
#include "pages/study/cards/pdf_thumbnail_list.h"
#include "pages/study/study_detail_locate_helper.h"
#include "toolkit/async/detach.h"

#include <QLabel>
#include <QPointer>
#include <QStackedWidget>
#include <QVBoxLayout>

PdfThumbnailsContent::PdfThumbnailsContent(QWidget* parent, std::shared_ptr<DocumentController> documents,
                                           std::shared_ptr<StudyDetailVisualController> visual)
    : QWidget(parent), _documents(std::move(documents)), _visual(std::move(visual)) {
  setObjectName(QStringLiteral("pdf_thumbnails_content"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  _slot = new QVBoxLayout;
  _slot->setContentsMargins(0, 0, 0, 0);
  layout->addLayout(_slot, 1);
  showDocument(std::nullopt);
}

void PdfThumbnailsContent::setQuery(const QString& query) {
  _query = query;
  auto* matches = _content ? _content->findChild<QStackedWidget*>(QStringLiteral("pdf_thumbnail_matches")) : nullptr;
  if (!matches) return;
  PdfThumbnailList* shown = list();
  shown->setQuery(query);
  matches->setCurrentIndex(shown->shownPageNumbers().empty() ? 1 : 0);
}

QWidget* PdfThumbnailsContent::_state(const QString& glyph, const QString& title, const QString& message,
                                      bool loading) {
  return list_state_view::build(this, QStringLiteral("pdf_thumbnails_state"), glyph, title, message, loading);
}

void PdfThumbnailsContent::_show(QWidget* content) {
  delete _content;
  _content = content;
  _slot->addWidget(content);
}

void PdfThumbnailsContent::showDocument(const std::optional<StudyDocument>& document) {
  _document = document;
  ++_opens;
  if (!document) {
    _show(_state(QStringLiteral("🗎"), QStringLiteral("请选择一个 PDF 文档"),
                 QStringLiteral("当前视口还没有打开文档，打开 PDF 后会在这里显示全部页面缩略图。"), false));
    return;
  }
  if (document->type != DocumentType::pdf) {
    _show(_state(QStringLiteral("▤"), QStringLiteral("当前文档不是 PDF"),
                 QStringLiteral("缩略图标签仅显示 PDF 文档页面，zeri暂不支持页面缩略图。"), false));
    return;
  }
  _show(_buildLoaded(this, nullptr, false));
  tk::detach(_openAsync(*document, _opens), QStringLiteral("opening the thumbnails' document"));
}

QCoro::Task<void> PdfThumbnailsContent::_openAsync(StudyDocument document, quint64 open) {
  const QPointer<PdfThumbnailsContent> self(this);
  const std::optional<QString> path = co_await followed_pdf::resolvePathAsync(document);
  if (!self || open != _opens) co_return;
  if (!path) {
    _show(_buildLoaded(this, nullptr, true));
    co_return;
  }
  _show(followed_pdf::buildView(this, *path, [this](QWidget* parent, const std::shared_ptr<PdfDocument>& pdf,
                                                    bool failed) { return _buildLoaded(parent, pdf, failed); }));
}

QWidget* PdfThumbnailsContent::_buildLoaded(QWidget* parent, const std::shared_ptr<PdfDocument>& pdf, bool failed) {
  QWidget* shown = nullptr;
  if (failed) {
    shown = _state(QStringLiteral("⚠"), QStringLiteral("PDF 打开失败"),
                   QStringLiteral("无法打开这个 PDF 文件，请确认文件存在且未损坏。"), false);
  } else if (!pdf) {
    shown = _state(QStringLiteral("⌛"), QStringLiteral("PDF 正在加载"),
                   QStringLiteral("请稍等片刻，文档加载完成后会自动显示页面缩略图。"), true);
  } else if (pdf->pages().empty()) {
    shown = _state(QStringLiteral("🗎"), QStringLiteral("PDF 暂无页面"), QStringLiteral("当前 PDF 没有可显示的页面。"),
                   false);
  } else {
    const auto layout = registeredController<PdfLayoutController>();
    PdfThumbnailList::Entries entries;
    if (layout && _document) entries = layout->getPageInfo(_document->filePathName);
    const auto viewer = _documents ? _documents->getActivatePdfViewerController() : nullptr;
    auto* matches = new QStackedWidget;
    matches->setObjectName(QStringLiteral("pdf_thumbnail_matches"));
    auto* thumbnails = new PdfThumbnailList(
        matches, pdf, std::move(entries), viewer && viewer->isReady() ? viewer : nullptr,
        [visual = _visual, documents = _documents](int pageNumber) {
          tk::detach(StudyDetailLocateHelper::goToPdfPageAsync(visual, documents, pageNumber),
                     QStringLiteral("going to a thumbnail's page"));
        });
    matches->addWidget(thumbnails);
    matches->addWidget(_state(QStringLiteral("⊘"), QStringLiteral("没有匹配的页面"),
                              QStringLiteral("请尝试搜索其他页码。"), false));
    thumbnails->setQuery(_query);
    matches->setCurrentIndex(thumbnails->shownPageNumbers().empty() ? 1 : 0);
    shown = matches;
  }
  shown->setParent(parent);
  return shown;
}

PdfThumbnailList* PdfThumbnailsContent::list() const {
  return _content ? _content->findChild<PdfThumbnailList*>() : nullptr;
}

QString PdfThumbnailsContent::stateTitle() const {
  if (!_content) return {};
  QWidget* state = !list_state_view::titleOf(_content).isEmpty()
                       ? _content
                       : _content->findChild<QWidget*>(QStringLiteral("pdf_thumbnails_state"));
  if (auto* matches = _content->findChild<QStackedWidget*>(QStringLiteral("pdf_thumbnail_matches"));
      matches && matches->currentIndex() == 0)
    return {};
  return list_state_view::titleOf(state);
}
