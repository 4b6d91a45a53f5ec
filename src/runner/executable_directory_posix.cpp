/*
 * Takes the parent of the path behind /proc/self/exe; the error code makes a failed read return
 * empty instead of throwing.
 */
#include "runner/executable_directory.h"

#include <filesystem>
#include <system_error>

QString ExecutableDirectory() {
  std::error_code error;
  const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error || executable.empty()) return {};
  return QString::fromStdString(executable.parent_path().string());
}
