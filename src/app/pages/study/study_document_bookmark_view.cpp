#include "pages/study/study_document_bookmark_view.h"

#include "controllers/document_controller.h"
#include "controllers/study_document_bookmark_controller.h"
#include "folira/widgets/pdf_viewer_controller.h"
#include "pages/command/command_manager.h"
#include "pages/study/pdf_bookmark_description_dialog.h"
#include "pages/study/side_panel_action_button.h"
#include "pages/study/study_detail_locate_helper.h"
#include "toolkit/async/detach.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QToolButton>
#include <QUuid>
#include <QVBoxLayout>

namespace {

constexpr int kIdRole = Qt::UserRole;
constexpr int kPageRole = Qt::UserRole + 1;

}  // namespace

StudyDocumentBookmarkView::StudyDocumentBookmarkView(QWidget* parent,
                                                     std::shared_ptr<StudyDocumentBookmarkController> bookmarks,
                                                     std::shared_ptr<DocumentController> documents,
                                                     std::shared_ptr<CommandManager> commands)
    : QWidget(parent),
      _bookmarks(std::move(bookmarks)),
      _documents(std::move(documents)),
      _commands(std::move(commands)),
      _filter(new QLineEdit(this)),
      _list(new QListWidget(this)),
      _empty(new QLabel(QStringLiteral("暂无书签"), this)) {
  setObjectName(QStringLiteral("study_document_bookmark_view"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(10, 10, 10, 10);
  _filter->setObjectName(QStringLiteral("bookmark_filter"));
  _filter->setPlaceholderText(QStringLiteral("搜索页码或书签描述"));
  _filter->setClearButtonEnabled(true);
  layout->addWidget(_filter);
  auto* add = sidePanelActionButton(this, QStringLiteral("bookmark_add"), QStringLiteral("添加书签"));
  auto* edit = sidePanelActionButton(this, QStringLiteral("bookmark_edit"), QStringLiteral("编辑描述"));
  auto* remove = sidePanelActionButton(this, QStringLiteral("bookmark_delete"), QStringLiteral("删除"));
  layout->addLayout(sidePanelActionRow({add, edit, remove}));
  _list->setObjectName(QStringLiteral("bookmark_list"));
  _list->setFrameShape(QFrame::NoFrame);
  _list->setWordWrap(true);
  _list->setSpacing(3);
  layout->addWidget(_list, 1);
  _empty->setAlignment(Qt::AlignCenter);
  _empty->setObjectName(QStringLiteral("bookmark_empty"));
  layout->addWidget(_empty, 1);

  connect(_filter, &QLineEdit::textChanged, this, [this] { _rebuild(); });
  connect(add, &QToolButton::clicked, this, [this] { tk::detach(addBookmarkAsync(), QStringLiteral("adding a bookmark")); });
  connect(edit, &QToolButton::clicked, this, [this] {
    if (const auto id = _selectedId()) tk::detach(_editAsync(*id), QStringLiteral("editing a bookmark"));
  });
  connect(remove, &QToolButton::clicked, this, [this] {
    if (const auto id = _selectedId()) tk::detach(_deleteAsync(*id), QStringLiteral("deleting a bookmark"));
  });
  connect(_list, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
    tk::detach(StudyDetailLocateHelper::openPageAsync(_documents, item->data(kPageRole).toInt()), QStringLiteral("opening a bookmarked page"));
  });
  _subscriptions.push_back(_bookmarks->bookmarkRevision.subscribe([this](qint64) { _rebuild(); }));
  _rebuild();
}

void StudyDocumentBookmarkView::showDocument(const std::optional<StudyDocument>& document) {
  _document = document;
  if (document) tk::detach(_bookmarks->loadForDocumentAsync(*document), QStringLiteral("loading bookmarks"));
  _rebuild();
}

void StudyDocumentBookmarkView::_rebuild() {
  _list->clear();
  const auto visible = _bookmarks->visibleBookmarks(_filter->text());
  for (const auto& bookmark : visible) {
    const QString description =
        bookmark.description.isEmpty() ? QStringLiteral("（无描述）") : bookmark.description;
    auto* item = new QListWidgetItem(QStringLiteral("第 %1 页\n%2").arg(bookmark.pageNumber).arg(description), _list);
    item->setData(kIdRole, bookmark.id);
    item->setData(kPageRole, static_cast<int>(bookmark.pageNumber));
  }
  _list->setVisible(!visible.empty());
  _empty->setVisible(visible.empty());
}

std::optional<QString> StudyDocumentBookmarkView::_selectedId() const {
  const QListWidgetItem* item = _list->currentItem();
  if (!item) return std::nullopt;
  return item->data(kIdRole).toString();
}

QCoro::Task<void> StudyDocumentBookmarkView::addBookmarkAsync() {
  const QPointer<StudyDocumentBookmarkView> self(this);
  if (!_documents || !_commands) co_return;
  const std::optional<StudyDocument> active = _documents->activatedDocument();
  if (!active || active->type != DocumentType::pdf) co_return;
  int page = 1;
  if (const auto viewer = _documents->getActivatePdfViewerController(); viewer && viewer->isReady()) {
    page = std::max(viewer->pageNumber().value_or(1), 1);
  }
  auto* dialog = new PdfBookmarkDescriptionDialog(window(), QStringLiteral("添加书签"), QStringLiteral("添加"), {}, page);
  const auto result = co_await PdfBookmarkDescriptionDialog::askAsync(dialog);
  if (!self || !result) co_return;
  const QDateTime now = QDateTime::currentDateTime();
  co_await _commands->commandAddStudyDocumentBookmarkAsync({.id = QUuid::createUuid().toString(QUuid::WithoutBraces),
                                                            .studySetId = active->studysetId,
                                                            .filePathName = active->filePathName,
                                                            .pageNumber = page,
                                                            .description = result->description,
                                                            .creationTime = now,
                                                            .lastUpdateTime = now});
}

QCoro::Task<void> StudyDocumentBookmarkView::_editAsync(QString bookmarkId) {
  const QPointer<StudyDocumentBookmarkView> self(this);
  for (const auto& bookmark : _bookmarks->bookmarks()) {
    if (bookmark.id != bookmarkId) continue;
    auto* dialog = new PdfBookmarkDescriptionDialog(window(), QStringLiteral("编辑书签描述"), QStringLiteral("保存"),
                                                    bookmark.description, static_cast<int>(bookmark.pageNumber));
    const auto result = co_await PdfBookmarkDescriptionDialog::askAsync(dialog);
    if (!self || !result) co_return;
    co_await _bookmarks->updateDescriptionAsync(bookmarkId, result->description);
    co_return;
  }
}

QCoro::Task<void> StudyDocumentBookmarkView::_deleteAsync(QString bookmarkId) {
  if (!_commands) co_return;
  for (const auto& bookmark : _bookmarks->bookmarks()) {
    if (bookmark.id == bookmarkId) {
      co_await _commands->commandDeleteStudyDocumentBookmarkAsync(bookmark);
      co_return;
    }
  }
}
