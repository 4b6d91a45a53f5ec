#include "pages/study/study_document_outline_view.h"

#include "controllers/document_controller.h"
#include "controllers/study_document_outline_controller.h"
#include "folira/pdfium/pdf_document.h"
#include "folira/pdfium/pdf_document_listenable.h"
#include "folira/pdfium/pdf_document_ref_file.h"
#include "folira/widgets/pdf_viewer_controller.h"
#include "pages/command/command_manager.h"
#include "pages/study/pdf_outline_add_dialog.h"
#include "pages/study/side_panel_action_button.h"
#include "pages/study/study_detail_locate_helper.h"
#include "toolkit/async/detach.h"

#include <QCoroSignal>
#include <QDir>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QToolButton>
#include <QTreeWidget>
#include <QUuid>
#include <QVBoxLayout>

namespace {

constexpr int kOutlineIdRole = Qt::UserRole;
constexpr int kOutlinePageRole = Qt::UserRole + 1;

}  // namespace

StudyDocumentOutlineView::StudyDocumentOutlineView(QWidget* parent,
                                                   std::shared_ptr<StudyDocumentOutlineController> outlines,
                                                   std::shared_ptr<DocumentController> documents,
                                                   std::shared_ptr<CommandManager> commands)
    : QWidget(parent),
      _outlines(std::move(outlines)),
      _documents(std::move(documents)),
      _commands(std::move(commands)),
      _filter(new QLineEdit(this)),
      _tree(new QTreeWidget(this)),
      _empty(new QLabel(QStringLiteral("暂无大纲"), this)) {
  setObjectName(QStringLiteral("study_document_outline_view"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(10, 10, 10, 10);
  _filter->setObjectName(QStringLiteral("outline_filter"));
  _filter->setPlaceholderText(QStringLiteral("搜索大纲标题或页码"));
  _filter->setClearButtonEnabled(true);
  layout->addWidget(_filter);
  auto* add = sidePanelActionButton(this, QStringLiteral("outline_add"), QStringLiteral("添加大纲"));
  auto* rename = sidePanelActionButton(this, QStringLiteral("outline_rename"), QStringLiteral("重命名"));
  auto* indent = sidePanelActionButton(this, QStringLiteral("outline_indent"), QStringLiteral("缩进"));
  auto* outdent = sidePanelActionButton(this, QStringLiteral("outline_outdent"), QStringLiteral("取消缩进"));
  auto* remove = sidePanelActionButton(this, QStringLiteral("outline_delete"), QStringLiteral("删除"));
  layout->addLayout(sidePanelActionRow({add, rename, indent, outdent, remove}));
  _tree->setObjectName(QStringLiteral("outline_tree"));
  _tree->setColumnCount(2);
  _tree->setHeaderHidden(true);
  _tree->header()->setStretchLastSection(false);
  _tree->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  _tree->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
  _tree->setFrameShape(QFrame::NoFrame);
  layout->addWidget(_tree, 1);
  _empty->setAlignment(Qt::AlignCenter);
  _empty->setObjectName(QStringLiteral("outline_empty"));
  layout->addWidget(_empty, 1);

  connect(_filter, &QLineEdit::textChanged, this, [this] { _rebuild(); });
  connect(add, &QToolButton::clicked, this, [this] { tk::detach(addEntryAsync(), QStringLiteral("adding an outline entry")); });
  connect(rename, &QToolButton::clicked, this, [this] {
    const auto id = _selectedId();
    if (id) tk::detach(_renameAsync(*id, _tree->currentItem()->text(0)), QStringLiteral("renaming an outline entry"));
  });
  connect(indent, &QToolButton::clicked, this, [this] {
    if (const auto id = _selectedId()) tk::detach(_outlines->indentAsync(*id), QStringLiteral("indenting an outline entry"));
  });
  connect(outdent, &QToolButton::clicked, this, [this] {
    if (const auto id = _selectedId()) tk::detach(_outlines->outdentAsync(*id), QStringLiteral("outdenting an outline entry"));
  });
  connect(remove, &QToolButton::clicked, this, [this] {
    if (const auto id = _selectedId()) tk::detach(_deleteAsync(*id), QStringLiteral("deleting an outline entry"));
  });
  const auto storeExpanded = [this](QTreeWidgetItem* item, bool expanded) {
    if (_rebuilding) return;
    tk::detach(_outlines->setExpandedAsync(item->data(0, kOutlineIdRole).toString(), expanded),
               QStringLiteral("storing an outline branch state"));
  };
  connect(_tree, &QTreeWidget::itemExpanded, this, [storeExpanded](QTreeWidgetItem* item) { storeExpanded(item, true); });
  connect(_tree, &QTreeWidget::itemCollapsed, this,
          [storeExpanded](QTreeWidgetItem* item) { storeExpanded(item, false); });
  connect(_tree, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) {
    tk::detach(StudyDetailLocateHelper::openPageAsync(_documents, item->data(0, kOutlinePageRole).toInt()), QStringLiteral("opening an outline page"));
  });
  _subscriptions.push_back(_outlines->outlineRevision.subscribe([this](qint64) { _rebuild(); }));
  _rebuild();
}

void StudyDocumentOutlineView::showDocument(const std::optional<StudyDocument>& document) {
  _document = document;
  if (document) tk::detach(_loadAsync(*document), QStringLiteral("loading an outline"));
  _rebuild();
}

QCoro::Task<void> StudyDocumentOutlineView::_loadAsync(StudyDocument document) {
  const QPointer<StudyDocumentOutlineView> self(this);
  const auto outlines = _outlines;
  if (document.type != DocumentType::pdf || !_documents) {
    co_await outlines->loadForDocumentAsync(document);
    co_return;
  }
  const StudySet studySet = _documents->currentStudySet();
  const QString directory = co_await studySet.directoryAsync();
  // The viewer's loaded document is shared; the PDF's own outline is read
  // from it when the document has no entries yet.
  const auto listenable =
      std::make_shared<PdfDocumentRefFile>(QDir(directory).filePath(document.filePathName))->resolveListenable();
  const std::optional<bool> loaded =
      co_await listenable->useDocument([&](std::shared_ptr<PdfDocument> pdf) -> QCoro::Task<bool> {
        co_await outlines->loadForDocumentAsync(document, std::move(pdf));
        co_return true;
      });
  if (!loaded) co_await outlines->loadForDocumentAsync(document);
}

void StudyDocumentOutlineView::_rebuild() {
  _rebuilding = true;
  _tree->clear();
  const QString query = _filter->text();
  const auto rows = _outlines->visibleTreeItems(query);
  // Rows come depth first: the last item of each depth is the parent of
  // the next deeper row.
  std::vector<QTreeWidgetItem*> parents;
  for (const auto& row : rows) {
    const bool nested = query.trimmed().isEmpty() && row.depth > 0 && row.depth <= static_cast<int>(parents.size());
    auto* item = nested ? new QTreeWidgetItem(parents[row.depth - 1]) : new QTreeWidgetItem(_tree);
    item->setText(0, row.outline.title);
    item->setText(1, QString::number(row.outline.pageNumber));
    item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    item->setData(0, kOutlineIdRole, row.outline.id);
    item->setData(0, kOutlinePageRole, static_cast<int>(row.outline.pageNumber));
    const int depth = nested ? row.depth : 0;
    parents.resize(depth);
    parents.push_back(item);
  }
  for (QTreeWidgetItemIterator it(_tree); *it; ++it) {
    (*it)->setExpanded(!_outlines->collapsedIds().contains((*it)->data(0, kOutlineIdRole).toString()));
  }
  const bool none = rows.empty();
  _tree->setVisible(!none);
  _empty->setVisible(none);
  _empty->setText(_document && _document->type != DocumentType::pdf ? QStringLiteral("画布文档没有大纲")
                                                                     : QStringLiteral("暂无大纲"));
  _rebuilding = false;
}

std::optional<QString> StudyDocumentOutlineView::_selectedId() const {
  const QTreeWidgetItem* item = _tree->currentItem();
  if (!item) return std::nullopt;
  return item->data(0, kOutlineIdRole).toString();
}

QCoro::Task<void> StudyDocumentOutlineView::addEntryAsync() {
  const QPointer<StudyDocumentOutlineView> self(this);
  if (!_documents || !_commands) co_return;
  const std::optional<StudyDocument> active = _documents->activatedDocument();
  if (!active || active->type != DocumentType::pdf) co_return;
  // The entry belongs to the active document: its outline is the one held.
  if (_outlines->currentFilePathName.value() != active->filePathName) co_await _loadAsync(*active);
  if (!self) co_return;
  int page = 1;
  int pageCount = 1;
  if (const auto viewer = _documents->getActivatePdfViewerController(); viewer && viewer->isReady()) {
    page = viewer->pageNumber().value_or(1);
    pageCount = viewer->pageCount();
  }
  auto* dialog = new PdfOutlineAddDialog(window(), {}, page, pageCount, _outlines->outlines());
  const std::optional<PdfOutlineAddResult> result = co_await PdfOutlineAddDialog::askAsync(dialog);
  if (!self || !result) co_return;
  const QDateTime now = QDateTime::currentDateTime();
  co_await _commands->commandAddStudyDocumentOutlineAsync(
      {.id = QUuid::createUuid().toString(QUuid::WithoutBraces),
       .studySetId = active->studysetId,
       .filePathName = active->filePathName,
       .parentId = result->parentId,
       .sortIndex = 0,
       .title = result->title,
       .pageNumber = result->pageNumber,
       .sourceType = StudyDocumentOutlineSourceType::userCreated,
       .creationTime = now,
       .lastUpdateTime = now});
}

QCoro::Task<void> StudyDocumentOutlineView::_renameAsync(QString entryId, QString title) {
  const QPointer<StudyDocumentOutlineView> self(this);
  const QPointer<QInputDialog> dialog = new QInputDialog(window());
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowTitle(QStringLiteral("重命名大纲"));
  dialog->setLabelText(QStringLiteral("大纲名称"));
  dialog->setTextValue(title);
  dialog->setOkButtonText(QStringLiteral("保存"));
  dialog->setCancelButtonText(QStringLiteral("取消"));
  if (auto* field = dialog->findChild<QLineEdit*>()) {
    field->setObjectName(QStringLiteral("outline_rename_field"));
    field->setPlaceholderText(QStringLiteral("请输入大纲名称"));
  }
  dialog->open();
  const int answer = co_await qCoro(static_cast<QDialog*>(dialog.data()), &QDialog::finished);
  if (!self || !dialog || answer != QDialog::Accepted) co_return;
  co_await _outlines->renameAsync(entryId, dialog->textValue());
}

QCoro::Task<void> StudyDocumentOutlineView::_deleteAsync(QString entryId) {
  if (!_commands) co_return;
  for (const auto& entry : _outlines->outlines()) {
    if (entry.id == entryId) {
      co_await _commands->commandDeleteStudyDocumentOutlineAsync(entry);
      co_return;
    }
  }
}
