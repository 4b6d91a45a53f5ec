#pragma once

// Puts the package writer and reader of the import-and-export subsystem
// into the dependency container, where the study-set actions, the import of
// the home screen and the sample study set find them.
namespace ImportExportMakers {

void registerAll();

}  // namespace ImportExportMakers
