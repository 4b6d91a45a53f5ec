#pragma once

#include "services/import/device_pdf_pick_result.h"

#include <QCoroTask>
#include <QStringList>

#include <functional>
#include <optional>

// The system's open-file dialog for the import flows, one dialog at a time:
// a pick while one shows gives nothing at once. Unusable picks give nothing
// and tell the user why in an error notice.
class DevicePdfPickerService {
 public:
  // Opens a dialog for one file with the name filter; the picked paths, none
  // when cancelled.
  using Chooser = std::function<QCoro::Task<QStringList>(QString nameFilter)>;

  static DevicePdfPickerService& instance();
  // Name filters list every extension in lower and upper case: the dialog
  // matches them case-sensitively here.
  static QString documentNameFilter();
  static QString pdfNameFilter();

  explicit DevicePdfPickerService(Chooser chooser);

  // A PDF, DOC, DOCX, PPT or PPTX file.
  QCoro::Task<std::optional<DevicePdfPickResult>> pickDocumentAsync();
  QCoro::Task<std::optional<DevicePdfPickResult>> pickPdfAsync();

 private:
  struct Rules {
    QString nameFilter;
    QString emptyPathError;
    QString unusableError;
    bool typeChecked;
  };

  QCoro::Task<std::optional<DevicePdfPickResult>> _pickAsync(Rules rules);
  std::optional<DevicePdfPickResult> _accepted(const QStringList& picked, const Rules& rules) const;

  Chooser _chooser;
  bool _isPicking = false;
};
