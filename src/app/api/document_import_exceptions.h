#pragma once

#include <stdexcept>

// Office documents are converted on the server, for signed-in users only.
class DocumentImportLoginRequiredException : public std::runtime_error {
 public:
  DocumentImportLoginRequiredException() : std::runtime_error("请先登录账号后再导入 Office 文档") {}
};

class DocumentImportFileTooLargeException : public std::runtime_error {
 public:
  DocumentImportFileTooLargeException() : std::runtime_error("文件不能超过 50 MB") {}
};

// The user cancelled a conversion: nothing is imported and nothing shown.
class DocumentConversionCancelledException : public std::runtime_error {
 public:
  DocumentConversionCancelledException() : std::runtime_error("文档转换已取消") {}
};
