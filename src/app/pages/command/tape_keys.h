#pragma once

#include "controllers/tape_controller.h"

#include <vector>

// The keys that name the tapes in the tape store, in their order.
inline std::vector<TapeKey> tapeKeysOf(const std::vector<Tape>& tapes) {
  std::vector<TapeKey> keys;
  keys.reserve(tapes.size());
  for (const Tape& tape : tapes) keys.push_back({tape.filePathName, tape.id});
  return keys;
}

inline std::vector<QString> tapeDocumentsOf(const std::vector<Tape>& tapes) {
  std::vector<QString> documents;
  documents.reserve(tapes.size());
  for (const Tape& tape : tapes) documents.push_back(tape.filePathName);
  return documents;
}
