#pragma once

// How a package import writes its set: over the set of its id (or as a new
// set when there is none), or as a copy under a new id.
enum class ImportMode { overwrite, importAsCopy };
