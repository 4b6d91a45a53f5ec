#pragma once

#include "controllers/study_document_outline_controller.h"
#include "database/repos/study_document_outline_repos.h"
#include "folira/pdfium/pdf_outline_node.h"
#include "toolkit/async/life_guard.h"

#include <functional>
#include <optional>

// Holds the outline of one PDF document at a time: the PDF's own outline,
// copied in once, and the user's edits of it. Every change of the held
// entries renumbers each sibling group 0, 1, 2, … and stores the entries
// whose place changed.
class StudyDocumentOutlineControllerImpl final : public StudyDocumentOutlineController {
 public:
  // Waits before each further read of a PDF outline that came back empty.
  using Wait = std::function<QCoro::Task<void>(int milliseconds)>;

  explicit StudyDocumentOutlineControllerImpl(Wait wait = {});

  void onClose() override { _life.end(); }

  QCoro::Task<void> loadForDocumentAsync(StudyDocument document,
                                         std::shared_ptr<PdfDocument> pdfDocument = nullptr) override;
  QCoro::Task<bool> insertUserOutlineAsync(StudyDocumentOutline entry) override;
  QCoro::Task<bool> renameAsync(QString entryId, QString title) override;
  QCoro::Task<bool> indentAsync(QString entryId) override;
  QCoro::Task<bool> outdentAsync(QString entryId) override;
  QCoro::Task<bool> deleteAsync(QString entryId) override;
  std::vector<StudyDocumentOutline> subtreeSnapshot(const QString& entryId) const override;
  QCoro::Task<bool> restoreOutlinesAsync(std::vector<StudyDocumentOutline> entries) override;
  QCoro::Task<bool> setExpandedAsync(QString entryId, bool expanded) override;
  std::vector<StudyDocumentOutlineTreeItem> visibleTreeItems(const QString& query) const override;
  const std::vector<StudyDocumentOutline>& outlines() const override { return _outlines; }
  const QSet<QString>& collapsedIds() const override { return _collapsedIds; }

  // The entries of a PDF outline for a document, in walk order: page keys
  // become positions in its page order, and a node whose page the order
  // leaves out gives its place to its children.
  static std::vector<StudyDocumentOutline> importedEntries(const std::vector<PdfOutlineNode>& nodes,
                                                           const StudyDocument& document);

 private:
  using List = std::vector<StudyDocumentOutline>;

  bool _isLatestLoad(int generation, const StudyDocument& document) const;
  QCoro::Task<void> _loadForDocumentInternalAsync(int generation, StudyDocument document,
                                                  std::shared_ptr<PdfDocument> pdfDocument);
  QCoro::Task<std::vector<PdfOutlineNode>> _loadPdfOutlineNodesAsync(std::shared_ptr<PdfDocument> pdfDocument);
  std::optional<StudyDocumentOutline> _held(const QString& id) const;
  QCoro::Task<bool> _persistOutlineListChange(List list);
  void _setHeld(List outlines, QSet<QString> collapsedIds);

  static List _childrenOf(const std::optional<QString>& parentId, const List& list);
  static void _writeSiblingOrder(const List& siblings, List& working);
  static List _normalizeSiblingOrders(List list);
  static QSet<QString> _subtreeIds(const QString& id, const List& list);
  static StudyDocumentOutline _moved(const StudyDocumentOutline& entry, std::optional<QString> parentId);

  StudyDocumentOutlineRepos _repos;
  Wait _wait;
  List _outlines;
  QSet<QString> _collapsedIds;
  int _loadGeneration = 0;
  tk::LifeGuard _life;
};
