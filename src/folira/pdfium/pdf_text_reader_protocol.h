#pragma once

#include "folira/pdfium/pdf_page_text_builder.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

class QDataStream;

// What a text reader process and the application say to each other. Both
// ends run on one machine from one build, so numbers cross in its byte order.
struct PdfTextReaderProtocol {
  // What a reader is asked on its standard input: the query whose pages get
  // their boxes read, and its share of the file's pages: from page firstPage
  // on every step-th page, in this order, but the skipped ones.
  struct Request {
    QString query;
    int firstPage = 1;
    int step = 1;
    std::vector<int> skipped;

    // The pages of a file of pageCount pages that the request asks for.
    std::vector<int> pagesOf(int pageCount) const;

    QByteArray encode() const;
    // None when the bytes are not a whole request.
    static std::optional<Request> decode(const QByteArray& bytes);
  };

  // One page of a reader's answer on its standard output: the page's number,
  // then its text as one block, which the application decodes only when the
  // page is taken, so that taking in what a reader wrote stays quick.
  struct Frame {
    struct Block {
      int pageNumber = 0;
      QByteArray body;
    };

    int pageNumber = 0;
    // None when PDFium could not read the page.
    std::optional<PdfPageTextBuilder::Result> text;

    void writeTo(QDataStream& stream) const;
    // The next block; none while the stream holds only part of it, and then
    // nothing is consumed (the stream runs a transaction).
    static std::optional<Block> readBlock(QDataStream& stream);
    // The text of a block; none for a page PDFium could not read, or bytes
    // that are no text.
    static std::optional<PdfPageTextBuilder::Result> textOf(const QByteArray& body);
  };
};
