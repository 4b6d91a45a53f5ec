#pragma once

#include "database/models/study_document.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class PdfDocument;
class QWidget;

// How the navigator's lists reach the PDF that the active viewport shows:
// the file inside the study set's folder, loaded once for the viewer and
// the lists together.
namespace followed_pdf {

// The document's file in the set's folder; none when its stored name
// leads out of it or no set is open.
QCoro::Task<std::optional<QString>> resolvePathAsync(StudyDocument document);

// Content given anew for each state of the shared load: no PDF while it
// loads, or when it failed to open.
using Builder = std::function<QWidget*(QWidget* parent, const std::shared_ptr<PdfDocument>& pdf, bool failed)>;
QWidget* buildView(QWidget* parent, const QString& path, Builder build);

}  // namespace followed_pdf
