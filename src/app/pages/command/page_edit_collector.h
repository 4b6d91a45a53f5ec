#pragma once

#include "database/models/ex_page.h"
#include "database/models/study_document.h"
#include "pages/command/page_edit_plan.h"
#include "pages/command/page_row_change.h"
#include "toolkit/sqlite/sql_executor.h"

#include <QHash>
#include <QSet>

#include <functional>
#include <optional>
#include <vector>

// Works out, inside the page edit's transaction, every row of the study set
// the edit changes, with its image before and after. Tables are read in
// pages of 500 rows by rowid and only rows that change are kept; a removed
// stroke's whole row goes to a backup file instead of memory.
class PageEditCollector {
 public:
  struct Request {
    StudyDocument document;
    QStringList pageOrder;
    qint64 pageNumber;
    // Empty for a delete.
    std::vector<ExPage> insertedPages;
    std::optional<QString> templatePageKey;
  };
  // Gives the folder for stroke backups, creating it on first use.
  using BackupFolder = std::function<QString()>;

  PageEditCollector(tk::SqlExecutor& executor, Request request, BackupFolder backupFolder);

  // Raises StateError for a request that no longer fits the stored rows.
  QCoro::Task<std::vector<PageRowChange>> collectAsync();

 private:
  struct Removed {
    QSet<QString> cards;
    QSet<QString> contents;
    QSet<QString> reviewCards;
    QHash<QString, qint64> reviewCardsPerGroup;
    QSet<QString> links;
    QSet<QString> nodes;
    QSet<QString> outlines;
    QSet<QString> canvases;
  };

  QCoro::Task<void> _collectRemovedAsync();
  QCoro::Task<void> _collectStrokeChangesAsync(QString table);
  QCoro::Task<void> _collectTableChangesAsync(QString table);
  // The rows a table can change in, as a condition and its arguments; none
  // when no row of the table can change.
  std::optional<std::pair<QString, tk::SqlArgs>> _candidateRows(const QString& table) const;
  // The row after the edit, or none when the edit removes it.
  std::optional<tk::SqlRow> _editedRow(const QString& table, const tk::SqlRow& row) const;
  // Raises when the stored page order is not the one the request saw; a
  // document without a stored order takes the request's.
  void _requireStoredPageOrder(const tk::SqlRow& row) const;
  std::optional<tk::SqlRow> _editedDocumentRow(tk::SqlRow row) const;
  std::optional<tk::SqlRow> _editedPageRow(const QString& table, tk::SqlRow row) const;
  // Every element's page number through the plan; raises for a page that
  // is gone or unknown.
  void _mapPageColumn(tk::SqlRow& row, const char* column) const;
  bool _ofThisDocument(const tk::SqlRow& row) const;
  QCoro::Task<QString> _backUpStrokeAsync(const QString& table, const QString& id);
  // Calls visit for every row of the table that matches, 500 at a time.
  QCoro::Task<void> _forEachRowAsync(QString table, QString columns, QString where, tk::SqlArgs args,
                                     std::function<QCoro::Task<void>(tk::SqlRow)> visit);
  void _append(const QString& table, const tk::SqlRow& before, const std::optional<tk::SqlRow>& after,
               QString backupFile = {});

  tk::SqlExecutor& _executor;
  Request _request;
  BackupFolder _backupFolder;
  PageEditPlan _plan;
  Removed _removed;
  std::vector<PageRowChange> _changes;
};
