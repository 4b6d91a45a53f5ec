#pragma once

#include "pages/study/add_page_request.h"
#include "pages/study/page_edit_host.h"
#include "services/import/device_pdf_pick_result.h"

#include <QCoroTask>
#include <QImage>

#include <functional>
#include <optional>

class PdfPageImportScreen;

// Adds pages to the PDF document of the active viewport: a copy of the
// current page's template, a blank page, a picture through the image
// editor or pages of another PDF, before or after the current page or at
// the end. Every insertion is one undoable page command; the flow itself
// only writes the files new pages refer to (a JPEG or a PDF of the chosen
// pages in the study set's folder) and removes them again when the command
// refuses. Failures are shown as page-edit messages, never raised.
class AddPageFlow {
 public:
  // The user's side of the flow; unset ones are the application's dialogs.
  struct Choosers {
    std::function<QCoro::Task<std::optional<AddPageRequest>>(QWidget* parent, QImage templateImage)> choosePageType;
    std::function<std::optional<QString>(QWidget* parent)> pickImage;
    // The edited copy in the image editor's folder, or none.
    std::function<std::optional<QString>(QWidget* parent, const QString& file)> editImage;
    std::function<QCoro::Task<std::optional<DevicePdfPickResult>>()> pickPdf;
    std::function<QCoro::Task<std::optional<QString>>(QWidget* parent)> askPassword;
    // Shows the screen (it deletes itself) and completes once it closed.
    std::function<QCoro::Task<void>(QWidget* parent, PdfPageImportScreen* screen)> showImportScreen;
  };

  // The import screen is a 760-pixel dialog in a window at least this wide,
  // else a page over the whole window.
  static constexpr int dialogWindowWidth = 700;

  static QCoro::Task<void> runAsync(PageEditHost host, Choosers choosers = {});
};
