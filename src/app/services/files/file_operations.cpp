/*
 * Keeps the process-wide FileOperations, created on first use; current() hands out shared
 * ownership, so a caller in the middle of its work keeps its instance when install() swaps in
 * another.
 */
#include "services/files/file_operations.h"

#include "services/files/system_file_operations.h"

namespace {

std::shared_ptr<FileOperations>& installed() {
  static std::shared_ptr<FileOperations> operations = std::make_shared<SystemFileOperations>();
  return operations;
}

}  // namespace

std::shared_ptr<FileOperations> FileOperations::current() { return installed(); }

std::shared_ptr<FileOperations> FileOperations::install(std::shared_ptr<FileOperations> operations) {
  auto previous = std::move(installed());
  installed() = operations ? std::move(operations) : std::make_shared<SystemFileOperations>();
  return previous;
}
