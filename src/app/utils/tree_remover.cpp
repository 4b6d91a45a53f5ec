#include "utils/tree_remover.h"

#include <filesystem>

bool TreeRemover::removeIfExists(const QString& path) {
  const std::filesystem::path target = path.toStdU16String();
  const auto status = std::filesystem::symlink_status(target);
  if (!std::filesystem::exists(status)) return false;
  // remove_all does not follow links, neither the top one nor any below it.
  std::filesystem::remove_all(target);
  return true;
}
