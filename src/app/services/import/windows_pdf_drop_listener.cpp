/*
 * Ties one registration to a QObject's lifetime: the constructor keeps the id it receives and the
 * destructor unregisters it, so the service must outlive the listener.
 */
#include "services/import/windows_pdf_drop_listener.h"

WindowsPdfDropListener::WindowsPdfDropListener(WindowsPdfDropService::Listener onFilesDropped, QObject* parent,
                                               WindowsPdfDropService& service)
    : QObject(parent), _service(service), _id(service.registerListener(std::move(onFilesDropped))) {}

WindowsPdfDropListener::~WindowsPdfDropListener() { _service.unregisterListener(_id); }
