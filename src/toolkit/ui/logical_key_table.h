#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

// The keyboard model's key table: which logical keys exist, their labels,
// and the logical key of a Qt key. Character keys are the printable ASCII
// characters (letters by their lower-case code point); named keys are the
// ones a shortcut can use. A Qt key outside the table is the unidentified
// key.
namespace tk::LogicalKeyTable {

struct Key {
  qint64 id = 0;
  QString label;
  bool isModifier = false;
};

std::optional<Key> find(qint64 id);
qint64 logicalKeyOf(int qtKey);

}  // namespace tk::LogicalKeyTable
