#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

// The small dialogs that the study-set actions ask through. Each answers
// none when cancelled or dismissed by a tap outside it.
namespace StudySetDialogs {

// The password exactly as typed; the confirm button does nothing while the
// field is empty.
QCoro::Task<std::optional<QString>> passwordAsync(QString confirmLabel, QString message, QString title);
// The trimmed text; the confirm button does nothing while it is blank.
QCoro::Task<std::optional<QString>> singleInputAsync(QString confirmLabel, QString hint, QString initialText,
                                                     QString title);
// A new password typed twice alike.
QCoro::Task<std::optional<QString>> createPasswordAsync();
// The current password and the new one, typed twice alike.
QCoro::Task<std::optional<std::pair<QString, QString>>> changePasswordAsync();
// One button of a choice; an empty key answers none, as a tap outside does.
struct Choice {
  enum class Look { text, outline, primary, danger };
  QString key;
  QString label;
  Look look = Look::text;
};
// The key of the button chosen, the buttons left to right; the title and
// the text centred when asked.
QCoro::Task<std::optional<QString>> chooseAsync(QString title, QString text, std::vector<Choice> choices,
                                                bool centred = false);
// True only when the user chose the confirm button.
QCoro::Task<bool> confirmAsync(QString title, QString text, QString cancelLabel, QString confirmLabel,
                               bool destructive);

}  // namespace StudySetDialogs
