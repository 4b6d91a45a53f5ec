#pragma once

#include "services/import/windows_pdf_drop_service.h"

#include <QObject>

// A screen's registration for dropped documents while it exists: made when
// the listener is, the newest one then, and removed with it. Give the
// listener the screen as parent so the two go together.
class WindowsPdfDropListener : public QObject {
 public:
  WindowsPdfDropListener(WindowsPdfDropService::Listener onFilesDropped, QObject* parent,
                         WindowsPdfDropService& service = WindowsPdfDropService::instance());
  ~WindowsPdfDropListener() override;

  int id() const { return _id; }

 private:
  WindowsPdfDropService& _service;
  int _id;
};
