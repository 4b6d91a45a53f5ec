#pragma once

#include "folira/canvas_text_editor/text_style.h"
#include "toolkit/async/serial_queue.h"
#include "toolkit/async/shared_task.h"
#include "toolkit/json/json.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <set>

enum class ExplicitTextStyleProperty { fontFamily, fontSize, fontWeight, fontStyle, decoration, color, backgroundColor };

// The user's preferred text style: new text boxes and every text editor
// start in it. A property the user changes explicitly in the style toolbar,
// and only that one, becomes part of it. Stored as one JSON module setting,
// loaded once at start-up and saved in order in the background.
class TextStylePreferenceController {
 public:
  static inline const QString moduleName = QStringLiteral("textStylePreferences");

  // The registered one, else a new one registered permanently.
  static std::shared_ptr<TextStylePreferenceController> ensureRegistered();

  const TextStyle& preferredStyle() const { return _preferredStyle; }
  // Starts the load once; later calls wait for the same load.
  QCoro::Task<void> initializeAsync();
  // fontSizeToPoints converts an editor's own font size unit to points.
  void applyExplicitChange(const std::set<ExplicitTextStyleProperty>& properties,
                           std::function<double(double)> fontSizeToPoints, const TextStyle& style);
  QCoro::Task<void> flushPendingSaveAsync();

  static tk::Json toJson(const TextStyle& style);
  // Every key that is missing or invalid falls back to the default style's.
  static TextStyle fromJson(const tk::Json& object);

 private:
  QCoro::Task<void> _loadAsync();
  QCoro::Task<void> _saveAsync(QString settingsData);

  static TextStyle defaultPreferredStyle();

  TextStyle _preferredStyle = defaultPreferredStyle();
  std::optional<tk::SharedTask<void>> _load;
  tk::SerialQueue _saves;
};
