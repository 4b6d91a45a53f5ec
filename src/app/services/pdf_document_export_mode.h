#pragma once

// How a document is written as a new PDF: its annotations as page objects
// that stay editable, or every page as one picture.
enum class PdfDocumentExportMode { editable, flattened };
