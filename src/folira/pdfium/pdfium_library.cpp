/*
 * Loads the PDFium shared library at run time, fills the table of its functions and starts the
 * library. api() picks the path, opens the file and binds the symbols on its first call, then
 * hands the same table, or the same failure, to later callers. init() goes through api() first and
 * then configures PDFium with the extra font directories. Each of the two steps has its own once
 * flag, so threads may race to either and the work still runs a single time.
 */
#include "folira/pdfium/pdfium_library.h"

#include "folira/pdfium/folira.h"
#include "folira/pdfium/pdf_exception.h"

#include <QDir>
#include <QFile>

#include <dlfcn.h>

#include <mutex>
#include <optional>
#include <vector>

#ifndef VORAZO_PDFIUM_LIBRARY
#error "VORAZO_PDFIUM_LIBRARY must name the absolute path of libpdfium.so"
#endif

namespace {

// The library keeps its own FreeType instead of binding to the one Qt
// loaded, so renders match PDFium's own; sanitizers refuse deep binding.
// Clang names no sanitizer in a macro: the build's VORAZO_SANITIZE does.
#if defined(VORAZO_SANITIZE) || defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int kOpenFlags = RTLD_NOW | RTLD_LOCAL;
#else
// RTLD_NOW resolves the library's own undefined symbols at once, so an incomplete installation
// fails here with a message and not later inside a call.
constexpr int kOpenFlags = RTLD_NOW | RTLD_LOCAL | RTLD_DEEPBIND;
#endif

void* openLibrary(const QString& path) {
  // dlopen searches the system's library directories for a name without a slash, and takes other
  // relative paths from the working directory. Requiring an absolute path rules out both.
  if (!QDir::isAbsolutePath(path))
    throw PdfException(QStringLiteral("PDFium library path is not absolute: ") + path);
  void* handle = dlopen(QFile::encodeName(path).constData(), kOpenFlags);
  // dlerror() describes the latest failure of the dl calls, so it must be read before another one
  // runs.
  if (!handle)
    throw PdfException(QStringLiteral("Cannot load PDFium from ") + path + QStringLiteral(": ") +
                       QString::fromLocal8Bit(dlerror()));
  // The handle is not kept for a dlclose: the function pointers in the table need the library
  // mapped for the rest of the process.
  return handle;
}

// The function type is deduced from the slot, so the cast follows the declaration in pdfium::Api.
// One missing symbol ends the whole load.
template <typename Function>
void bind(void* library, const char* name, Function& slot) {
  slot = reinterpret_cast<Function>(dlsym(library, name));
  if (!slot) throw PdfException(QStringLiteral("PDFium has no function ") + QLatin1String(name));
}

// Leaves the slot null when the symbol is absent, so users of these members must test them before
// calling.
template <typename Function>
void bindOptional(void* library, const char* name, Function& slot) {
  slot = reinterpret_cast<Function>(dlsym(library, name));
}

pdfium::Api loadApi() {
  void* library = openLibrary(PdfiumLibrary::path());
  pdfium::Api api{};
// The one argument serves as both the symbol string and the member: VORAZO_BIND(FPDF_LoadPage)
// becomes bind(library, "FPDF_LoadPage", api.FPDF_LoadPage), so the two cannot drift apart.
#define VORAZO_BIND(name) bind(library, #name, api.name)
  VORAZO_BIND(FPDF_InitLibraryWithConfig);
  VORAZO_BIND(FPDF_GetLastError);
  VORAZO_BIND(FPDF_LoadDocument);
  VORAZO_BIND(FPDF_LoadMemDocument64);
  VORAZO_BIND(FPDF_LoadCustomDocument);
  VORAZO_BIND(FPDF_CloseDocument);
  VORAZO_BIND(FPDF_GetPageCount);
  VORAZO_BIND(FPDF_GetDocPermissions);
  VORAZO_BIND(FPDF_GetSecurityHandlerRevision);
  VORAZO_BIND(FPDFDOC_InitFormFillEnvironment);
  VORAZO_BIND(FPDFDOC_ExitFormFillEnvironment);
  VORAZO_BIND(FPDF_GetPageSizeByIndexF);
  VORAZO_BIND(FPDF_LoadPage);
  VORAZO_BIND(FPDF_ClosePage);
  VORAZO_BIND(FPDF_GetPageWidthF);
  VORAZO_BIND(FPDF_GetPageHeightF);
  VORAZO_BIND(FPDF_GetPageBoundingBox);
  VORAZO_BIND(FPDFPage_GetRotation);
  VORAZO_BIND(FPDFBitmap_CreateEx);
  VORAZO_BIND(FPDFBitmap_FillRect);
  VORAZO_BIND(FPDFBitmap_Destroy);
  VORAZO_BIND(FPDF_RenderPageBitmap);
  VORAZO_BIND(FPDF_FFLDraw);
  VORAZO_BIND(FPDFText_LoadPage);
  VORAZO_BIND(FPDFText_ClosePage);
  VORAZO_BIND(FPDFText_CountChars);
  VORAZO_BIND(FPDFText_GetText);
  VORAZO_BIND(FPDFText_GetCharBox);
  VORAZO_BIND(FPDFText_GetCharOrigin);
  VORAZO_BIND(FPDFPage_GetAnnotCount);
  VORAZO_BIND(FPDFPage_GetAnnot);
  VORAZO_BIND(FPDFPage_CloseAnnot);
  VORAZO_BIND(FPDFAnnot_GetRect);
  VORAZO_BIND(FPDFAnnot_GetLink);
  VORAZO_BIND(FPDFLink_GetDest);
  VORAZO_BIND(FPDFLink_GetAction);
  VORAZO_BIND(FPDFAction_GetType);
  VORAZO_BIND(FPDFAction_GetDest);
  VORAZO_BIND(FPDFAction_GetURIPath);
  VORAZO_BIND(FPDFLink_LoadWebLinks);
  VORAZO_BIND(FPDFLink_CountWebLinks);
  VORAZO_BIND(FPDFLink_CountRects);
  VORAZO_BIND(FPDFLink_GetRect);
  VORAZO_BIND(FPDFLink_GetURL);
  VORAZO_BIND(FPDFLink_CloseWebLinks);
  VORAZO_BIND(FPDFDest_GetDestPageIndex);
  VORAZO_BIND(FPDFDest_GetView);
  VORAZO_BIND(FPDFBookmark_GetFirstChild);
  VORAZO_BIND(FPDFBookmark_GetNextSibling);
  VORAZO_BIND(FPDFBookmark_GetTitle);
  VORAZO_BIND(FPDFBookmark_GetDest);
  VORAZO_BIND(FPDF_CreateNewDocument);
  VORAZO_BIND(FPDFPage_New);
  VORAZO_BIND(FPDFPage_Delete);
  VORAZO_BIND(FPDFPage_GenerateContent);
  VORAZO_BIND(FPDFPage_SetRotation);
  VORAZO_BIND(FPDFPage_TransformAnnots);
  VORAZO_BIND(FPDF_SaveAsCopy);
  VORAZO_BIND(FPDFPage_InsertObject);
  VORAZO_BIND(FPDFPage_CountObjects);
  VORAZO_BIND(FPDFPage_GetObject);
  VORAZO_BIND(FPDFPageObj_Destroy);
  VORAZO_BIND(FPDFPageObj_GetType);
  VORAZO_BIND(FPDFPageObj_GetMatrix);
  VORAZO_BIND(FPDFPageObj_SetMatrix);
  VORAZO_BIND(FPDFPageObj_GetFillColor);
  VORAZO_BIND(FPDFPageObj_SetFillColor);
  VORAZO_BIND(FPDFPageObj_SetStrokeColor);
  VORAZO_BIND(FPDFPageObj_SetStrokeWidth);
  VORAZO_BIND(FPDFPageObj_SetLineCap);
  VORAZO_BIND(FPDFPageObj_SetLineJoin);
  VORAZO_BIND(FPDFPageObj_SetBlendMode);
  VORAZO_BIND(FPDFPageObj_CreateNewPath);
  VORAZO_BIND(FPDFPageObj_CreateNewRect);
  VORAZO_BIND(FPDFPath_MoveTo);
  VORAZO_BIND(FPDFPath_LineTo);
  VORAZO_BIND(FPDFPath_BezierTo);
  VORAZO_BIND(FPDFPath_Close);
  VORAZO_BIND(FPDFPath_SetDrawMode);
  VORAZO_BIND(FPDFPath_CountSegments);
  VORAZO_BIND(FPDFText_LoadFont);
  VORAZO_BIND(FPDFFont_Close);
  VORAZO_BIND(FPDFPageObj_CreateTextObj);
  VORAZO_BIND(FPDFText_SetText);
  VORAZO_BIND(FPDFPageObj_NewImageObj);
  VORAZO_BIND(FPDFImageObj_SetBitmap);
  VORAZO_BIND(FPDFImageObj_SetMatrix);
#undef VORAZO_BIND
// These members may end up null without an error. Moving one to the required list above would make
// PDFium builds that lack it unusable altogether.
#define VORAZO_BIND_OPTIONAL(name) bindOptional(library, #name, api.name)
  VORAZO_BIND_OPTIONAL(FPDF_ImportPagesByIndex);
  VORAZO_BIND_OPTIONAL(FPDFPage_TransFormWithClip);
  VORAZO_BIND_OPTIONAL(FPDFPage_GetMediaBox);
  VORAZO_BIND_OPTIONAL(FPDFPage_GetCropBox);
  VORAZO_BIND_OPTIONAL(FPDFPage_SetMediaBox);
  VORAZO_BIND_OPTIONAL(FPDFPage_SetCropBox);
#undef VORAZO_BIND_OPTIONAL
  return api;
}

void initialise(const pdfium::Api& api) {
  // Owns the encoded bytes that pathPointers refers to, so it has to stay alive and unchanged
  // until the call at the end of the function.
  std::vector<QByteArray> paths;
  for (const QString& path : Folira::fontPaths) paths.push_back(QFile::encodeName(path));
  std::vector<const char*> pathPointers;
  for (const QByteArray& path : paths) pathPointers.push_back(path.constData());
  // PDFium finds the end of the list by this null: two font directories give three pointers.
  pathPointers.push_back(nullptr);
  const pdfium::LibraryConfig config{
      .version = 2,
      .userFontPaths = paths.empty() ? nullptr : pathPointers.data(),
      .isolate = nullptr,
      .v8EmbedderSlot = 0,
  };
  api.FPDF_InitLibraryWithConfig(&config);
}

}  // namespace

QString PdfiumLibrary::path() {
  const QString fromEnvironment = qEnvironmentVariable("VORAZO_PDFIUM_LIBRARY");
  // A variable that is set but empty counts as unset. The check for an absolute path comes later,
  // in openLibrary(), and covers both sources.
  return fromEnvironment.isEmpty() ? QStringLiteral(VORAZO_PDFIUM_LIBRARY) : fromEnvironment;
}

const pdfium::Api& PdfiumLibrary::api() {
  // A failed load is raised to every caller; nothing retries.
  static std::optional<pdfium::Api> api;
  // An exception leaving call_once would keep the flag unset, and the next caller would load
  // again. Catching it inside and storing it marks the attempt as done.
  static std::exception_ptr failure;
  static std::once_flag once;
  std::call_once(once, [] {
    try {
      api = loadApi();
    } catch (...) {
      failure = std::current_exception();
    }
  });
  if (failure) std::rethrow_exception(failure);
  // When no failure is stored, loadApi() returned and the optional holds the table. call_once also
  // makes that write visible to threads that did not do the loading.
  return *api;
}

void PdfiumLibrary::init() {
  static std::once_flag once;
  // Called outside the once block, so a failed load raises here and initialise() does not run with
  // a missing table.
  const pdfium::Api& library = api();
  std::call_once(once, [&library] { initialise(library); });
}
