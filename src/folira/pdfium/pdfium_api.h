/*
 * Gives the engine a C++ view of PDFium's C interface: incomplete handle types, structs that
 * PDFium reads or writes through pointers, constants for its calls, and one table of function
 * pointers. The loader in pdfium_library.cpp fills the table from the shared library by member
 * name, and callers reach PDFium through it. A symbol looked up at run time carries no type, so
 * the compiler cannot compare these signatures with the library's: a wrong width or parameter
 * order still builds.
 */
#pragma once

// Our own declaration of the PDFium calls the engine makes, written from
// PDFium's public API documentation. Handles are opaque; numbers keep the
// widths of the C interface on 64-bit Linux (unsigned long is 64 bits).
#include <cstddef>

namespace pdfium {

// These types stay incomplete, so code can only pass their pointers around. A separate type per
// handle lets the compiler refuse, say, a Page where a TextPage is expected.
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
struct PageObject;
struct Font;

// Six floats a, b, c, d, e, f: (x, y) maps to (a·x + c·y + e, b·x + d·y + f).
struct Matrix {
  // The field order is part of the C layout and must stay. With a = d = 1, b = c = 0, e = 10 and f
  // = 20, the point (2, 3) maps to (12, 23).
  float a;
  float b;
  float c;
  float d;
  float e;
  float f;
};

// A document save hands the file to this block writer piece by piece; the
// callback answers non-zero when it took the whole block.
struct FileWrite {
  int version;
  // `self` is the pointer given to FPDF_SaveAsCopy, so a writer can keep its own state in a larger
  // object that starts with this struct and cast back to it.
  int (*writeBlock)(FileWrite* self, const void* data, unsigned long size);
};

struct SizeF {
  float width;
  float height;
};

struct RectF {
  // The order is left, top, right, bottom. The calls with separate outputs differ:
  // FPDFText_GetCharBox gives left, right, bottom, top, and the media and crop box calls use left,
  // bottom, right, top.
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
  // Handed back as the first argument of getBlock. PDFium reads blocks on demand, so this struct
  // and what `param` points to must live until the document is closed.
  void* param;
};

// Library configuration, version 2.
struct LibraryConfig {
  int version;
  // An array of C strings that ends with a null pointer, since no count goes with it; null when
  // there are no extra paths.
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

// Both formats take four bytes per pixel; in Bgrx the fourth byte is unused, in Bgra it is the
// alpha.
constexpr int bitmapFormatBgrx = 3;
constexpr int bitmapFormatBgra = 4;
constexpr int fontTypeTrueType = 2;
// Fill modes for FPDFPath_SetDrawMode, where stroking is a separate argument, so a path that is
// only stroked passes fillModeNone.
constexpr int fillModeNone = 0;
constexpr int fillModeWinding = 2;
constexpr unsigned long saveNoIncremental = 2;
// Results of FPDFPageObj_GetType. Other kinds of object exist, so a comparison with these three
// needs a fallback.
constexpr int pageObjectText = 1;
constexpr int pageObjectPath = 2;
constexpr int pageObjectImage = 3;
constexpr int renderFlagAnnotations = 0x01;
// Results of FPDFAction_GetType, which decide what to ask next: FPDFAction_GetDest for a go-to
// action, FPDFAction_GetURIPath for a URI.
constexpr unsigned long actionGoTo = 1;
constexpr unsigned long actionUri = 3;
// The form-fill information block: zeroed, version 1, no callbacks.
constexpr size_t formFillInfoSize = 280;

// Member names must equal the exported symbol names, because the loader turns each name into the
// string it looks up. A new member also needs its bind line in loadApi(); without one it stays
// null, as the table starts zeroed.
struct Api {
  void (*FPDF_InitLibraryWithConfig)(const LibraryConfig* config);
  // Holds the reason of the latest failure, so read it right after a load call returned null,
  // before another PDFium call can change it.
  unsigned long (*FPDF_GetLastError)();

  Document* (*FPDF_LoadDocument)(const char* path, const char* password);
  // The bytes are not copied: the buffer must stay alive and unchanged until FPDF_CloseDocument.
  Document* (*FPDF_LoadMemDocument64)(const void* data, size_t size, const char* password);
  Document* (*FPDF_LoadCustomDocument)(FileAccess* access, const char* password);
  void (*FPDF_CloseDocument)(Document* document);
  int (*FPDF_GetPageCount)(Document* document);
  unsigned long (*FPDF_GetDocPermissions)(Document* document);
  int (*FPDF_GetSecurityHandlerRevision)(Document* document);
  // The form handle depends on its document, so FPDFDOC_ExitFormFillEnvironment comes before
  // FPDF_CloseDocument. The information block must live as long as the handle.
  FormHandle* (*FPDFDOC_InitFormFillEnvironment)(Document* document, void* formFillInfo);
  void (*FPDFDOC_ExitFormFillEnvironment)(FormHandle* form);

  // The displayed size (turned by the page's rotation) without loading the
  // page's content.
  int (*FPDF_GetPageSizeByIndexF)(Document* document, int pageIndex, SizeF* size);
  // Page indices start at 0 here, while loadPdfiumPage takes numbers that start at 1.
  Page* (*FPDF_LoadPage)(Document* document, int pageIndex);
  void (*FPDF_ClosePage)(Page* page);
  float (*FPDF_GetPageWidthF)(Page* page);
  float (*FPDF_GetPageHeightF)(Page* page);
  int (*FPDF_GetPageBoundingBox)(Page* page, RectF* rect);
  // Counts clockwise quarter turns, not degrees: 1 stands for 90 and 3 for 270.
  int (*FPDFPage_GetRotation)(Page* page);

  // With a null firstScan PDFium allocates the pixels itself; otherwise it draws into the caller's
  // buffer, which must outlive the bitmap.
  Bitmap* (*FPDFBitmap_CreateEx)(int width, int height, int format, void* firstScan, int stride);
  int (*FPDFBitmap_FillRect)(Bitmap* bitmap, int left, int top, int width, int height,
                             unsigned long color);
  void (*FPDFBitmap_Destroy)(Bitmap* bitmap);
  void (*FPDF_RenderPageBitmap)(Bitmap* bitmap, Page* page, int startX, int startY, int sizeX,
                                int sizeY, int rotate, int flags);
  // Draws the form fields over a page already rendered. It needs the same position, size and
  // rotation as FPDF_RenderPageBitmap, or the fields land beside their places.
  void (*FPDF_FFLDraw)(FormHandle* form, Bitmap* bitmap, Page* page, int startX, int startY,
                       int sizeX, int sizeY, int rotate, int flags);

  TextPage* (*FPDFText_LoadPage)(Page* page);
  void (*FPDFText_ClosePage)(TextPage* textPage);
  int (*FPDFText_CountChars)(TextPage* textPage);
  // Writes a terminating zero after the text, so `result` needs room for count + 1 units.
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
  // Returns the length in bytes with the terminator, also when the buffer is null or too small, so
  // callers can ask for the size first and then fetch.
  unsigned long (*FPDFAction_GetURIPath)(Document* document, Action* action, void* buffer,
                                         unsigned long length);

  // The links are found in the page's text and refer to the text page, so close them before it.
  PageLink* (*FPDFLink_LoadWebLinks)(TextPage* textPage);
  int (*FPDFLink_CountWebLinks)(PageLink* links);
  int (*FPDFLink_CountRects)(PageLink* links, int linkIndex);
  int (*FPDFLink_GetRect)(PageLink* links, int linkIndex, int rectIndex, double* left, double* top,
                          double* right, double* bottom);
  // `length` counts UTF-16 units here, while FPDFBookmark_GetTitle takes its length in bytes.
  int (*FPDFLink_GetURL)(PageLink* links, int linkIndex, unsigned short* buffer, int length);
  void (*FPDFLink_CloseWebLinks)(PageLink* links);

  int (*FPDFDest_GetDestPageIndex)(Document* document, Dest* dest);
  unsigned long (*FPDFDest_GetView)(Dest* dest, unsigned long* paramCount, float* params);

  // A null bookmark asks for the first top-level entry.
  Bookmark* (*FPDFBookmark_GetFirstChild)(Document* document, Bookmark* bookmark);
  Bookmark* (*FPDFBookmark_GetNextSibling)(Document* document, Bookmark* bookmark);
  unsigned long (*FPDFBookmark_GetTitle)(Bookmark* bookmark, void* buffer, unsigned long length);
  Dest* (*FPDFBookmark_GetDest)(Document* document, Bookmark* bookmark);

  // Editing and saving.
  Document* (*FPDF_CreateNewDocument)();
  Page* (*FPDFPage_New)(Document* document, int pageIndex, double width, double height);
  void (*FPDFPage_Delete)(Document* document, int pageIndex);
  // Object edits reach the page's content stream through this call, so it must run after them and
  // before the page is closed or saved.
  int (*FPDFPage_GenerateContent)(Page* page);
  void (*FPDFPage_SetRotation)(Page* page, int rotation);
  void (*FPDFPage_TransformAnnots)(Page* page, double a, double b, double c, double d, double e,
                                   double f);
  int (*FPDF_SaveAsCopy)(Document* document, FileWrite* fileWrite, unsigned long flags);
  // The page takes ownership of the object. FPDFPageObj_Destroy is for objects that were not
  // inserted.
  void (*FPDFPage_InsertObject)(Page* page, PageObject* object);
  int (*FPDFPage_CountObjects)(Page* page);
  PageObject* (*FPDFPage_GetObject)(Page* page, int index);
  void (*FPDFPageObj_Destroy)(PageObject* object);
  int (*FPDFPageObj_GetType)(PageObject* object);
  int (*FPDFPageObj_GetMatrix)(PageObject* object, Matrix* matrix);
  int (*FPDFPageObj_SetMatrix)(PageObject* object, const Matrix* matrix);
  int (*FPDFPageObj_GetFillColor)(PageObject* object, unsigned int* red, unsigned int* green,
                                  unsigned int* blue, unsigned int* alpha);
  int (*FPDFPageObj_SetFillColor)(PageObject* object, unsigned int red, unsigned int green,
                                  unsigned int blue, unsigned int alpha);
  int (*FPDFPageObj_SetStrokeColor)(PageObject* object, unsigned int red, unsigned int green,
                                    unsigned int blue, unsigned int alpha);
  int (*FPDFPageObj_SetStrokeWidth)(PageObject* object, float width);
  int (*FPDFPageObj_SetLineCap)(PageObject* object, int lineCap);
  int (*FPDFPageObj_SetLineJoin)(PageObject* object, int lineJoin);
  void (*FPDFPageObj_SetBlendMode)(PageObject* object, const char* blendMode);
  PageObject* (*FPDFPageObj_CreateNewPath)(float x, float y);
  PageObject* (*FPDFPageObj_CreateNewRect)(float x, float y, float width, float height);
  int (*FPDFPath_MoveTo)(PageObject* path, float x, float y);
  int (*FPDFPath_LineTo)(PageObject* path, float x, float y);
  int (*FPDFPath_BezierTo)(PageObject* path, float x1, float y1, float x2, float y2, float x3,
                           float y3);
  int (*FPDFPath_Close)(PageObject* path);
  int (*FPDFPath_SetDrawMode)(PageObject* path, int fillMode, int stroke);
  int (*FPDFPath_CountSegments)(PageObject* path);
  Font* (*FPDFText_LoadFont)(Document* document, const unsigned char* data, unsigned int size,
                             int fontType, int cid);
  void (*FPDFFont_Close)(Font* font);
  PageObject* (*FPDFPageObj_CreateTextObj)(Document* document, Font* font, float fontSize);
  int (*FPDFText_SetText)(PageObject* textObject, const unsigned short* text);
  PageObject* (*FPDFPageObj_NewImageObj)(Document* document);
  int (*FPDFImageObj_SetBitmap)(Page** pages, int count, PageObject* imageObject, Bitmap* bitmap);
  int (*FPDFImageObj_SetMatrix)(PageObject* imageObject, double a, double b, double c, double d,
                                double e, double f);

  // Looked up without failing the load: a PDFium build may lack them, and
  // only the editable save needs them (null when absent).
  int (*FPDF_ImportPagesByIndex)(Document* destination, Document* source, const int* pageIndices,
                                 unsigned long count, int index);
  // The capital F in TransForm is the exported spelling; the lookup uses the name as written.
  int (*FPDFPage_TransFormWithClip)(Page* page, const Matrix* matrix, const RectF* clip);
  int (*FPDFPage_GetMediaBox)(Page* page, float* left, float* bottom, float* right, float* top);
  int (*FPDFPage_GetCropBox)(Page* page, float* left, float* bottom, float* right, float* top);
  void (*FPDFPage_SetMediaBox)(Page* page, float left, float bottom, float right, float top);
  void (*FPDFPage_SetCropBox)(Page* page, float left, float bottom, float right, float top);
};

}  // namespace pdfium
