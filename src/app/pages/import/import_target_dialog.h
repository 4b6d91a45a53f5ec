#pragma once

#include "pages/import/modal_card_dialog.h"
#include "services/import/external_pdf_import_target.h"

#include <QHash>

#include <memory>
#include <vector>

class QVBoxLayout;
class StudyController;

// Asks where a dropped document goes: into a new study set, or into one of
// the study sets the user has, most recently opened first. A protected set's
// password is asked afterwards, by the import. The close button, Escape and
// a tap beside the card answer nothing.
class ImportTargetDialog : public ModalCardDialog<ExternalPdfImportTarget> {
 public:
  // The sets in the order shown; coverFiles holds the cover file of each set
  // id that has one of its own.
  ImportTargetDialog(QString displayName, std::vector<StudySet> studySets, QHash<QString, QString> coverFiles,
                     QWidget* parent = nullptr);

  // Waits for the first load of the study sets, then shows their list.
  static QCoro::Task<Answer> showAsync(tk::OverlayHost& host, std::shared_ptr<StudyController> studies,
                                       QString displayName);
  // Most recently opened first.
  static std::vector<StudySet> sortedForChoice(std::vector<StudySet> studySets);

  const QString displayName;

 private:
  QWidget* _buildCard(const std::vector<StudySet>& studySets, const QHash<QString, QString>& coverFiles);
  QWidget* _buildPdfImportFileBanner(QWidget* card);
  QWidget* _buildImportSectionHeader(QWidget* card, char32_t icon, const QColor& iconColor, const QString& title,
                                     const QString& subtitle);
  QWidget* _buildCreateStudySetChoiceTile(QWidget* card);
  QWidget* _buildExistingStudySetChoiceTile(QWidget* parent, const StudySet& studySet, const QString& coverFile);
  QWidget* _buildEmptyTargetHint(QWidget* parent);
};
