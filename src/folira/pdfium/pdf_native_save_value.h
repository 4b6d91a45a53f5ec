#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <functional>
#include <utility>
#include <vector>

// One value of a PDF file's object syntax, as the file spells it: numbers,
// strings, booleans and null keep their own bytes, so a value read and written
// again is written as it was read, references apart.
struct PdfNativeSaveValue {
  enum class Kind { atom, name, array, dictionary, reference };
  using Entry = std::pair<QByteArray, PdfNativeSaveValue>;

  static PdfNativeSaveValue atom(QByteArray text) { return {.kind = Kind::atom, .text = std::move(text)}; }
  static PdfNativeSaveValue name(QByteArray name) { return {.kind = Kind::name, .text = std::move(name)}; }
  static PdfNativeSaveValue reference(int number, int generation = 0) {
    return {.kind = Kind::reference, .number = number, .generation = generation};
  }
  static PdfNativeSaveValue array(std::vector<PdfNativeSaveValue> items = {}) {
    return {.kind = Kind::array, .items = std::move(items)};
  }
  static PdfNativeSaveValue dictionary() { return {.kind = Kind::dictionary}; }

  bool isReference() const { return kind == Kind::reference; }
  bool isDictionary() const { return kind == Kind::dictionary; }
  bool isArray() const { return kind == Kind::array; }

  // The entry of a dictionary under `key` (a name without its slash), or null.
  const PdfNativeSaveValue* find(QByteArrayView key) const;
  // Replaces the entry under `key`, or adds it at the end.
  void set(const QByteArray& key, PdfNativeSaveValue value);

  // The same value with every reference replaced by what `replace` makes of it.
  PdfNativeSaveValue withReferences(const std::function<PdfNativeSaveValue(const PdfNativeSaveValue&)>& replace) const;

  void writeTo(QByteArray& out) const;
  QByteArray written() const;

  Kind kind = Kind::atom;
  // atom: its bytes; name: the bytes after the slash, escapes as spelt.
  QByteArray text;
  std::vector<PdfNativeSaveValue> items;
  std::vector<Entry> entries;
  int number = 0;
  int generation = 0;
};
