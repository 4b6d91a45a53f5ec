#include "controllers/web_view_environment.h"

#include <QFileInfo>
#include <QLibraryInfo>

std::optional<QString> WebViewEnvironment::availableRuntimeVersion() {
  // Qt's web engine runs its pages in this helper; without it no web view
  // can be created.
  const QFileInfo helper(QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath) +
                         QStringLiteral("/QtWebEngineProcess"));
  if (!helper.isExecutable()) return std::nullopt;
  return QLibraryInfo::version().toString();
}
