#include "folira/pdfium/pdf_native_save_value.h"

#include <algorithm>

const PdfNativeSaveValue* PdfNativeSaveValue::find(QByteArrayView key) const {
  const auto found = std::find_if(entries.begin(), entries.end(),
                                  [key](const Entry& entry) { return entry.first == key; });
  return found == entries.end() ? nullptr : &found->second;
}

void PdfNativeSaveValue::set(const QByteArray& key, PdfNativeSaveValue value) {
  for (Entry& entry : entries)
    if (entry.first == key) {
      entry.second = std::move(value);
      return;
    }
  entries.emplace_back(key, std::move(value));
}

PdfNativeSaveValue PdfNativeSaveValue::withReferences(
    const std::function<PdfNativeSaveValue(const PdfNativeSaveValue&)>& replace) const {
  switch (kind) {
    case Kind::reference:
      return replace(*this);
    case Kind::array: {
      PdfNativeSaveValue copy = array();
      copy.items.reserve(items.size());
      for (const PdfNativeSaveValue& item : items) copy.items.push_back(item.withReferences(replace));
      return copy;
    }
    case Kind::dictionary: {
      PdfNativeSaveValue copy = dictionary();
      copy.entries.reserve(entries.size());
      for (const Entry& entry : entries) copy.entries.emplace_back(entry.first, entry.second.withReferences(replace));
      return copy;
    }
    default:
      return *this;
  }
}

void PdfNativeSaveValue::writeTo(QByteArray& out) const {
  switch (kind) {
    case Kind::atom:
      out += text;
      return;
    case Kind::name:
      out += '/';
      out += text;
      return;
    case Kind::reference:
      out += QByteArray::number(number) + ' ' + QByteArray::number(generation) + " R";
      return;
    case Kind::array:
      out += '[';
      for (std::size_t index = 0; index < items.size(); ++index) {
        if (index > 0) out += ' ';
        items[index].writeTo(out);
      }
      out += ']';
      return;
    case Kind::dictionary:
      out += "<<";
      for (const Entry& entry : entries) {
        out += '/';
        out += entry.first;
        out += ' ';
        entry.second.writeTo(out);
      }
      out += ">>";
      return;
  }
}

QByteArray PdfNativeSaveValue::written() const {
  QByteArray out;
  writeTo(out);
  return out;
}
