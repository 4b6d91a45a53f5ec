#pragma once

#include "toolkit/rx/rx.h"

#include <QCoroTask>
#include <QString>

// Realtime handwriting beautification: the switch and the style of the
// glyphs that replace finished lines. The values are observable; the
// setters store what changed. It is built with handwriting beautification.
class RealtimeBeautifyController {
 public:
  static constexpr double minFontSize = 8;
  static constexpr double maxFontSize = 40;
  static constexpr double minCharSpacing = 0.95;
  static constexpr double maxCharSpacing = 3.0;

  virtual ~RealtimeBeautifyController() = default;

  tk::Rx<bool> enabled{false};
  tk::Rx<QString> fontFamily{QStringLiteral("CangErShuYuanTiW03")};
  tk::Rx<double> fontSize{20};
  // A ratio of the glyphs' own spacing.
  tk::Rx<double> charSpacing{1};
  tk::Rx<bool> unifySizeAndSpacing{false};

  virtual QCoro::Task<> setEnabledAsync(bool enabled) = 0;
  virtual QCoro::Task<> setFontFamilyAsync(QString family) = 0;
  virtual QCoro::Task<> setFontSizeAsync(double size) = 0;
  virtual QCoro::Task<> setCharSpacingAsync(double ratio) = 0;
  virtual QCoro::Task<> setUnifySizeAndSpacingAsync(bool flag) = 0;
  // Writes every value; a failure is only logged.
  virtual QCoro::Task<> saveSettingsAsync() = 0;

  // A pen, ballpoint or marker stroke began or ended (or was cancelled) on
  // the surface; no line is beautified while one is being written.
  virtual void notifyWritingStarted(const QString& filePathName) {}
  virtual void notifyWritingEnded(const QString& filePathName) {}
};
