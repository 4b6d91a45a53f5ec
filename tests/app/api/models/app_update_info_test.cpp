/*
 * Pins down how an update answer is read: which foreign types are converted, which give way to
 * defaults and which raise JsonError. The nested package is read by a fromJson of its own, which
 * the tests also call directly.
 */
#include "api/models/app_update_info.h"

#include <gtest/gtest.h>

namespace {

TEST(AppUpdateInfo, ReadsTheAnswerLeniently) {
  const AppUpdateInfo info = AppUpdateInfo::fromJson(tk::Json::parse(R"({
    "hasUpdate": true, "isForceUpdate": "true", "latestVersion": 2.5, "latestBuildNumber": 57.9,
    "releaseNotes": ["a", 3, null], "currentVersion": "1.0.0",
    "package": {"platform": "windows", "installerType": "exe", "fileName": "setup.exe",
                "downloadUrl": "files/setup.exe", "fileSizeBytes": 3072.7, "sha256": "AB"}})"));
  EXPECT_TRUE(info.hasUpdate);
  EXPECT_FALSE(info.isForceUpdate) << "only the boolean true counts";
  EXPECT_EQ(info.latestVersion, "2.5");
  // Fractions are cut, not rounded: 57.9 gives 57, and the file size 3072.7 gives 3072.
  EXPECT_EQ(info.latestBuildNumber, 57);
  EXPECT_EQ(info.releaseNotes, QStringList({"a", "3", "null"}));
  ASSERT_TRUE(info.package);
  EXPECT_EQ(info.package->fileSizeBytes, 3072);
  EXPECT_EQ(info.package->downloadUrl, "files/setup.exe");
}

TEST(AppUpdateInfo, MissingValuesTakeTheirDefaults) {
  // A null version, a text in place of the notes list and a text in place of the package object
  // all read as if their keys were absent.
  const AppUpdateInfo info = AppUpdateInfo::fromJson(
      tk::Json::parse(R"({"latestVersion": null, "releaseNotes": "x", "package": "none"})"));
  EXPECT_EQ(info, AppUpdateInfo());
  const AppUpdatePackage package = AppUpdatePackage::fromJson(tk::Json::parse(R"({"fileSizeBytes": null})"));
  EXPECT_EQ(package.fileSizeBytes, std::nullopt);
}

TEST(AppUpdateInfo, NumbersOfAnotherKindFailTheReading) {
  EXPECT_THROW(AppUpdateInfo::fromJson(tk::Json::parse(R"({"latestBuildNumber": "57"})")), tk::JsonError);
  EXPECT_THROW(AppUpdatePackage::fromJson(tk::Json::parse(R"({"fileSizeBytes": true})")), tk::JsonError);
}

}  // namespace
