/*
 * Loads Qt's Simplified Chinese catalogue from the library's own translations directory and hands
 * it to the application; if either step fails, the translator is deleted and false returned.
 */
#include "runner/qt_translations.h"

#include <QCoreApplication>
#include <QDebug>
#include <QLibraryInfo>
#include <QTranslator>

bool QtTranslations::install(QCoreApplication& application) {
  auto* translator = new QTranslator(&application);
  const QString directory = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  if (!translator->load(QStringLiteral("qtbase_zh_CN"), directory) || !application.installTranslator(translator)) {
    qWarning().noquote() << QStringLiteral("未找到 Qt 的中文翻译: ") + directory;
    delete translator;
    return false;
  }
  return true;
}
