#pragma once

#include <QString>

// One dropped document: its full path as dropped and that path's base name.
struct ExternalPdfOpenRequest {
  QString path;
  QString displayName;
};
