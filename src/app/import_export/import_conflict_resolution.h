#pragma once

// What a package import does when the package's study set exists here.
enum class ImportConflictResolution { cancel, importAsCopy, overwrite };
