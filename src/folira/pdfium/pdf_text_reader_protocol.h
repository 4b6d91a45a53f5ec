#pragma once

#include "folira/pdfium/pdf_page_geometry.h"
#include "folira/pdfium/pdf_page_text_builder.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

class QDataStream;

// What a text reader process and the application say to each other. Both
// ends run on one machine from one build, so numbers cross in its byte order.
// After the request the application writes to a reader, as a qint32, each
// page number it comes to ask for: a reader writes no page past the highest
// one asked for plus `window`, so that what waits to be taken stays bounded
// however slowly the application takes it.
struct PdfTextReaderProtocol {
  // What a reader is asked on its standard input: the query whose pages get
  // their boxes read, and its share of the file's pages: from page firstPage
  // on every step-th page, in this order, but the skipped ones.
  struct Request {
    QString query;
    int firstPage = 1;
    int step = 1;
    std::vector<int> skipped;
    int window = 1;

    // The pages of a file of pageCount pages that the request asks for.
    std::vector<int> pagesOf(int pageCount) const;

    // Sent as one QByteArray of a QDataStream, so that its end is known
    // while the application's end stays open.
    QByteArray encode() const;
    // None when the bytes are not a whole request.
    static std::optional<Request> decode(const QByteArray& bytes);
  };

  // A reader's answer starts with the count of the file's pages.
  static void writePageCount(QDataStream& stream, int pageCount);
  // None while the stream holds only part of it (nothing is consumed then).
  static std::optional<int> readPageCount(QDataStream& stream);

  // One page of a reader's answer on its standard output: the page's number,
  // then its geometry and text as one block, which the application decodes
  // only when the page is taken, so that taking in what a reader wrote stays
  // quick.
  struct Frame {
    struct Block {
      int pageNumber = 0;
      QByteArray body;
    };
    // A page as the reader read it.
    struct Page {
      PdfPageGeometry geometry;
      PdfPageTextBuilder::Result text;
    };

    int pageNumber = 0;
    // None when PDFium could not read the page.
    std::optional<Page> page;

    void writeTo(QDataStream& stream) const;
    // The next block; none while the stream holds only part of it, and then
    // nothing is consumed (the stream runs a transaction).
    static std::optional<Block> readBlock(QDataStream& stream);
    // The page of a block; none for a page PDFium could not read, or bytes
    // that are no page.
    static std::optional<Page> pageOf(const QByteArray& body);
  };
};
