#pragma once

// What to do with a document whose file name a study set already holds.
enum class DocumentConflictAction { openExisting, replaceExisting, importCopy };
