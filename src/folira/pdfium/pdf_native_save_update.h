#pragma once

#include "folira/pdfium/pdf_native_save_file.h"

#include <QByteArray>
#include <QFuture>
#include <QHash>
#include <QIODevice>
#include <QMultiHash>

#include <deque>
#include <map>
#include <optional>

// What a save appends to a file PDFium wrote: new objects, numbered after the
// file's own, new versions of some of its objects, and a cross-reference
// section that leads to them and on to the file's own. Objects added with the
// same bytes are written once. Streams the save compresses itself are
// compressed on worker threads while the save goes on, a few at a time, and
// written in the order of their numbers like every other object.
class PdfNativeSaveUpdate {
 public:
  explicit PdfNativeSaveUpdate(const PdfNativeSaveFile& base);

  // The number of an object written as `body` (its bytes between "obj" and
  // "endobj").
  int add(QByteArray body);
  // The number of a stream object holding `data` compressed, under
  // `dictionary` with its filter and length added; equal streams share one.
  int addCompressed(PdfNativeSaveValue dictionary, QByteArray data);
  // The number of a stream object holding `compressed`, zlib data as it
  // is, under `dictionary` with its filter and length added; equal streams
  // share one.
  int addFlateEncoded(PdfNativeSaveValue dictionary, QByteArray compressed);
  // A number whose object is filled in later, for objects that lead back to
  // themselves.
  int reserve() { return _nextNumber++; }
  void fill(int number, QByteArray body);
  void replace(int number, int generation, QByteArray body);

  // Writes the bytes that follow the base file to `device`, once every
  // stream is compressed; false when the device took fewer. Raises
  // PdfException when a stream could not be compressed.
  bool writeTo(QIODevice& device) const;
  // Those bytes whole.
  QByteArray written() const;

  static QByteArray streamBody(const PdfNativeSaveValue& dictionary, QByteArrayView data);

 private:
  // A stream being compressed, or compressed (nothing when it failed).
  struct Compressing {
    PdfNativeSaveValue dictionary;
    QByteArray dictionaryText;
    QFuture<std::optional<QByteArray>> data;
  };
  struct Entry {
    int generation = 0;
    QByteArray body;
    std::optional<Compressing> stream;
  };

  std::optional<int> knownStream(const QByteArray& dictionaryText, const QByteArray& data, size_t hash) const;
  void limitCompressing();

  const PdfNativeSaveFile& _base;
  int _nextNumber;
  std::map<int, Entry> _objects;
  QHash<QByteArray, int> _numbersByBody;
  // Compressed streams by a hash of their dictionary and data; equal ones
  // are told apart from colliding ones by their data.
  QMultiHash<size_t, int> _streamsByHash;
  // Streams added compressed, by a hash of their dictionary and bytes.
  QMultiHash<size_t, int> _encodedByHash;
  std::deque<QFuture<std::optional<QByteArray>>> _inFlight;
};
