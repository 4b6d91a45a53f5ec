#pragma once

#include <QString>

// The passphrase from which the key of every study-set package is derived:
// the build's setting VORAZO_PACKAGE_PASSPHRASE, which the environment
// variable of the same name overrides. It is shared by export,
// import, cloud backup and the sample study set, since a package can be
// read only with the passphrase it was written with. It hides a package's
// data from a casual look and nothing more: every installation of one
// build knows it. Never write it to a log.
namespace PackagePassphrase {

QString value();

}  // namespace PackagePassphrase
