#pragma once

// Our own declaration of the PDFium calls the engine makes, written from
// PDFium's public API documentation. Handles are opaque; numbers keep the
// widths of the C interface on 64-bit Linux (unsigned long is 64 bits).
#include <cstddef>

namespace pdfium {

struct Document;
struct Page;
struct TextPage;
struct Bitmap;
struct FormHandle;
struct Annotation;
struct Link;
struct Dest;
struct Action;
struct Bookmark;
struct PageLink;

struct RectF {
  float left;
  float top;
  float right;
  float bottom;
};

// Custom file access: PDFium asks for blocks by position; the callback
// answers non-zero when it filled the whole block.
struct FileAccess {
  unsigned long fileLength;
  int (*getBlock)(void* param, unsigned long position, unsigned char* buffer, unsigned long size);
  void* param;
};

// Library configuration, version 2.
struct LibraryConfig {
  int version;
  const char** userFontPaths;
  void* isolate;
  unsigned int v8EmbedderSlot;
};

// Values of PDFium's last-error code.
enum ErrorCode : unsigned long {
  errorSuccess = 0,
  errorUnknown = 1,
  errorFile = 2,
  errorFormat = 3,
  errorPassword = 4,
  errorSecurity = 5,
  errorPage = 6,
};

constexpr int bitmapFormatBgra = 4;
constexpr int renderFlagAnnotations = 0x01;
constexpr unsigned long actionGoTo = 1;
constexpr unsigned long actionUri = 3;
// The form-fill information block: zeroed, version 1, no callbacks.
constexpr size_t formFillInfoSize = 280;

struct Api {
  void (*FPDF_InitLibraryWithConfig)(const LibraryConfig* config);
  unsigned long (*FPDF_GetLastError)();

  Document* (*FPDF_LoadDocument)(const char* path, const char* password);
  Document* (*FPDF_LoadMemDocument64)(const void* data, size_t size, const char* password);
  Document* (*FPDF_LoadCustomDocument)(FileAccess* access, const char* password);
  void (*FPDF_CloseDocument)(Document* document);
  int (*FPDF_GetPageCount)(Document* document);
  unsigned long (*FPDF_GetDocPermissions)(Document* document);
  int (*FPDF_GetSecurityHandlerRevision)(Document* document);
  FormHandle* (*FPDFDOC_InitFormFillEnvironment)(Document* document, void* formFillInfo);
  void (*FPDFDOC_ExitFormFillEnvironment)(FormHandle* form);

  Page* (*FPDF_LoadPage)(Document* document, int pageIndex);
  void (*FPDF_ClosePage)(Page* page);
  float (*FPDF_GetPageWidthF)(Page* page);
  float (*FPDF_GetPageHeightF)(Page* page);
  int (*FPDF_GetPageBoundingBox)(Page* page, RectF* rect);
  int (*FPDFPage_GetRotation)(Page* page);

  Bitmap* (*FPDFBitmap_CreateEx)(int width, int height, int format, void* firstScan, int stride);
  int (*FPDFBitmap_FillRect)(Bitmap* bitmap, int left, int top, int width, int height,
                             unsigned long color);
  void (*FPDFBitmap_Destroy)(Bitmap* bitmap);
  void (*FPDF_RenderPageBitmap)(Bitmap* bitmap, Page* page, int startX, int startY, int sizeX,
                                int sizeY, int rotate, int flags);
  void (*FPDF_FFLDraw)(FormHandle* form, Bitmap* bitmap, Page* page, int startX, int startY,
                       int sizeX, int sizeY, int rotate, int flags);

  TextPage* (*FPDFText_LoadPage)(Page* page);
  void (*FPDFText_ClosePage)(TextPage* textPage);
  int (*FPDFText_CountChars)(TextPage* textPage);
  int (*FPDFText_GetText)(TextPage* textPage, int startIndex, int count, unsigned short* result);
  int (*FPDFText_GetCharBox)(TextPage* textPage, int index, double* left, double* right,
                             double* bottom, double* top);
  int (*FPDFText_GetCharOrigin)(TextPage* textPage, int index, double* x, double* y);

  int (*FPDFPage_GetAnnotCount)(Page* page);
  Annotation* (*FPDFPage_GetAnnot)(Page* page, int index);
  void (*FPDFPage_CloseAnnot)(Annotation* annotation);
  int (*FPDFAnnot_GetRect)(Annotation* annotation, RectF* rect);
  Link* (*FPDFAnnot_GetLink)(Annotation* annotation);
  Dest* (*FPDFLink_GetDest)(Document* document, Link* link);
  Action* (*FPDFLink_GetAction)(Link* link);
  unsigned long (*FPDFAction_GetType)(Action* action);
  Dest* (*FPDFAction_GetDest)(Document* document, Action* action);
  unsigned long (*FPDFAction_GetURIPath)(Document* document, Action* action, void* buffer,
                                         unsigned long length);

  PageLink* (*FPDFLink_LoadWebLinks)(TextPage* textPage);
  int (*FPDFLink_CountWebLinks)(PageLink* links);
  int (*FPDFLink_CountRects)(PageLink* links, int linkIndex);
  int (*FPDFLink_GetRect)(PageLink* links, int linkIndex, int rectIndex, double* left, double* top,
                          double* right, double* bottom);
  int (*FPDFLink_GetURL)(PageLink* links, int linkIndex, unsigned short* buffer, int length);
  void (*FPDFLink_CloseWebLinks)(PageLink* links);

  int (*FPDFDest_GetDestPageIndex)(Document* document, Dest* dest);
  unsigned long (*FPDFDest_GetView)(Dest* dest, unsigned long* paramCount, float* params);

  Bookmark* (*FPDFBookmark_GetFirstChild)(Document* document, Bookmark* bookmark);
  Bookmark* (*FPDFBookmark_GetNextSibling)(Document* document, Bookmark* bookmark);
  unsigned long (*FPDFBookmark_GetTitle)(Bookmark* bookmark, void* buffer, unsigned long length);
  Dest* (*FPDFBookmark_GetDest)(Document* document, Bookmark* bookmark);
};

}  // namespace pdfium
