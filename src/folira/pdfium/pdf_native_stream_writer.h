#pragma once

#include "folira/pdfium/pdf_content_path_builder.h"
#include "folira/pdfium/pdf_native_object.h"
#include "folira/pdfium/pdf_native_picture_streams.h"
#include "folira/pdfium/pdf_native_stream_resources.h"

#include <QByteArray>
#include <QByteArrayView>

#include <vector>

// Writes the objects of one page as content, in the form the engine
// generates for its own objects: the stream opens with the
// engine's reset of the graphics state, after undoing the transformation
// the page's content ends under (`undoTransform`, "" or "a b c d e f cm\n"),
// and closes with Q; each picture is an image object with its alpha as a
// soft mask. Text runs need the fonts the engine embeds, so their content is
// the engine's (`textLines`, one line per run in drawing order). Raises
// PdfException for a picture whose pixels do not match its size.
class PdfNativeStreamWriter {
 public:
  PdfNativeStreamWriter(PdfNativeStreamResources& resources, PdfNativePictureStreams& pictures,
                        QByteArrayView undoTransform, double originY, double originX);

  // The content drawing `objects` in order. Touches only the page's
  // resources: pages are written side by side.
  QByteArray write(const std::vector<PdfNativeObject>& objects, std::vector<QByteArray> textLines);
  // The text runs that draw something: the engine generates a line for each
  // of these alone.
  static const PdfNativeTextObject* drawnText(const PdfNativeObject& object);

 private:
  void writeObject(QByteArray& content, PdfContentPathBuilder& paths, const PdfNativeObject& object);
  void writeTextLine(QByteArray& content);
  void writePicture(QByteArray& content, const PdfNativeImageObject& image);

  PdfNativeStreamResources& _resources;
  PdfNativePictureStreams& _pictures;
  QByteArray _opening;
  std::vector<QByteArray> _textLines;
  std::size_t _nextTextLine = 0;
  double _originY;
  double _originX;
};
