#pragma once

#include <QCoroTask>
#include <QDialog>

#include <functional>
#include <memory>
#include <set>
#include <vector>

class PdfDocument;
class PdfPageImportGrid;
class PdfPageImportThumbnails;
class QLabel;
class QProgressBar;
class QPushButton;

// The screen on which the user picks pages of an opened PDF to add to the
// current document: a thumbnail per page, selection one by one or all at
// once, and the import action the caller supplies. It closes accepted after
// a successful import and rejected on "取消"; a failed import keeps it open
// with the failure shown. The document stays the caller's, who disposes it
// after waitForRenderingAsync once the screen has closed.
class PdfPageImportScreen : public QDialog {
 public:
  // The chosen 1-based page numbers, ascending; raises to fail the import.
  using ImportAction = std::function<QCoro::Task<void>(std::vector<int> pageNumbers)>;

  PdfPageImportScreen(QWidget* parent, std::shared_ptr<PdfDocument> document, const QString& fileName,
                      ImportAction onImport);
  ~PdfPageImportScreen() override;

  void togglePage(int pageNumber);
  // Clears a full selection, else selects every page.
  void toggleAll();
  QCoro::Task<void> submitAsync();

  const std::set<int>& selected() const { return _selected; }
  bool isImporting() const { return _importing; }
  QString errorText() const;
  QString importButtonText() const;
  bool canImport() const;
  PdfPageImportGrid& grid() const { return *_grid; }
  // Kept by the caller past the screen, to wait for its renders.
  const std::shared_ptr<PdfPageImportThumbnails>& thumbnails() const { return _thumbnails; }

  // Refused while importing.
  void reject() override;
  void done(int result) override;

 private:
  void _refresh();

  std::shared_ptr<PdfDocument> _document;
  ImportAction _onImport;
  std::shared_ptr<PdfPageImportThumbnails> _thumbnails;
  std::set<int> _selected;
  bool _importing = false;
  QPushButton* _cancel;
  QPushButton* _selectAll;
  QPushButton* _import;
  QProgressBar* _progress;
  QLabel* _error;
  PdfPageImportGrid* _grid;
};
