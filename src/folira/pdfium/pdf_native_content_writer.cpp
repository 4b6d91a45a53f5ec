/*
 * Turns text and image descriptions into PDFium page objects. Both methods follow the same path:
 * create the object in an owning handle, fill it, set its matrix, and hand it to the page as the
 * last step. A failure before that step throws and the handles clean up. PDFium puts inserted
 * objects into the page's content stream on FPDFPage_GenerateContent, which neither method calls.
 */
#include "folira/pdfium/pdf_native_content_writer.h"

#include "folira/pdfium/pdf_exception.h"
#include "folira/pdfium/pdf_native_color.h"
#include "folira/pdfium/pdf_native_image_geometry.h"
#include "folira/pdfium/pdfium_handle.h"

#include <cmath>

namespace {

using PageObjectHandle = PdfiumHandle<pdfium::PageObject>;

// PDFium reports failure as 0; handle checks arrive here as a comparison converted to 0 or 1.
void require(int result, const char* failure) {
  if (!result) throw PdfException(QString::fromUtf8(failure));
}

}  // namespace

void PdfNativeContentWriter::_insertNativeText(PdfNativeArena& arena, const pdfium::Api& api,
                                               pdfium::Document* document, pdfium::Page* page,
                                               const PdfNativeTextObject& text,
                                               PdfNativeFontCache& fonts, double originY,
                                               double originX) {
  // The font belongs to the cache, which closes it; this method must not.
  pdfium::Font* font = fonts.font(arena, document, text.fontKey, text.fontBytes);
  PageObjectHandle object(api.FPDFPageObj_CreateTextObj(document, font, float(text.fontSize)),
                          api.FPDFPageObj_Destroy);
  require(object != nullptr, "FPDFPageObj_CreateTextObj failed.");
  require(api.FPDFText_SetText(object.get(), arena.utf16(text.text)), "FPDFText_SetText failed.");
  const PdfNativeColor color = PdfNativeColor::fromArgb(text.color);
  require(api.FPDFPageObj_SetFillColor(object.get(), color.red, color.green, color.blue, color.alpha),
          "FPDFPageObj_SetFillColor failed.");
  // Rotations are clockwise while a positive angle in PDF space turns counter-clockwise, hence the
  // sign.
  const double angle = -text.rotation;
  const double cosine = std::cos(angle);
  const double sine = std::sin(angle);
  const double x0 = originX + text.x;
  // Flips y and drops to the baseline: with page height 800, y 100, font size 12 and origin 0, the
  // baseline is at 688.
  const double y0 = originY + text.pageHeight - text.y - text.fontSize;
  const double px = originX + text.pivotX;
  const double py = originY + text.pageHeight - text.pivotY;
  // Rotates the offset from pivot to baseline origin and adds the pivot back. At rotation 0 this
  // leaves e = x0 and f = y0.
  const pdfium::Matrix matrix{
      .a = float(cosine),
      .b = float(sine),
      .c = float(-sine),
      .d = float(cosine),
      .e = float(px + cosine * (x0 - px) - sine * (y0 - py)),
      .f = float(py + sine * (x0 - px) + cosine * (y0 - py)),
  };
  require(api.FPDFPageObj_SetMatrix(object.get(), &matrix), "FPDFPageObj_SetMatrix failed.");
  // Insertion passes ownership to the page, so the handle lets go here; keeping it would destroy
  // the object twice.
  api.FPDFPage_InsertObject(page, object.release());
}

void PdfNativeContentWriter::_insertNativeImage(const pdfium::Api& api,
                                                pdfium::Document* document, pdfium::Page* page,
                                                const PdfNativeImageObject& image, double originY,
                                                double originX) {
  // Checked first because the bitmap below reads the buffer directly, trusting the stated size and
  // stride.
  if (!PdfNativeImageGeometry::pixelsMatch(image)) throw PdfException(QStringLiteral("FPDFBitmap_CreateEx failed."));
  // Setting the bitmap copies its pixels into the image's stream, and PDFium
  // only reads them: the object's own buffer serves, without a copy.
  const QByteArray pixels = image.png ? image.png->bgrx() : image.pixels;
  const bool opaque = image.png || image.opaque;
  // Borrows the memory of `pixels`, which is declared earlier and therefore outlives it. The BGRx
  // format ignores the fourth byte, so no transparency is written for opaque pictures.
  const PdfiumHandle<pdfium::Bitmap> bitmap(
      api.FPDFBitmap_CreateEx(image.pixelWidth, image.pixelHeight,
                              opaque ? pdfium::bitmapFormatBgrx : pdfium::bitmapFormatBgra,
                              const_cast<char*>(pixels.constData()), image.pixelWidth * 4),
      api.FPDFBitmap_Destroy);
  require(bitmap != nullptr, "FPDFBitmap_CreateEx failed.");
  PageObjectHandle object(api.FPDFPageObj_NewImageObj(document), api.FPDFPageObj_Destroy);
  require(object != nullptr, "FPDFPageObj_NewImageObj failed.");
  require(api.FPDFImageObj_SetBitmap(nullptr, 0, object.get(), bitmap.get()),
          "FPDFImageObj_SetBitmap failed.");
  const pdfium::Matrix m = PdfNativeImageGeometry::matrix(image, originY, originX);
  require(api.FPDFImageObj_SetMatrix(object.get(), m.a, m.b, m.c, m.d, m.e, m.f),
          "FPDFImageObj_SetMatrix failed.");
  api.FPDFPage_InsertObject(page, object.release());
}
