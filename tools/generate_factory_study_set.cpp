// Writes the sample study set that a fresh installation starts with, as a
// study-set package holding its manifest, deterministically, so the
// committed asset can be made again. From the build folder:
//   ninja generate_factory_study_set
//   tools/generate_factory_study_set <source
//   folder>/assets/factory/default_study_set.qv
#include <zip.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Fixed, so that a second seeding finds the set it made before.
const char* const kManifest =
    "{\"format\":\"vorazo_study_set\",\"format_version\":2,\"project_id\":\"5f0c7a3e-2b1d-4c6e-9a8f-3d2e1c0b9a87\","
    "\"project_name\":\"示例学习集\"}";

// 2025-01-01 00:00 UTC: entry times never depend on when it was made.
constexpr time_t kEntryTime = 1735689600;

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output .qv>\n", argv[0]);
    return 2;
  }
  int error = 0;
  zip_t* archive = zip_open(argv[1], ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!archive) {
    std::fprintf(stderr, "cannot create %s (%d)\n", argv[1], error);
    return 1;
  }
  zip_source_t* manifest = zip_source_buffer(archive, kManifest, std::strlen(kManifest), 0);
  const zip_int64_t index = manifest ? zip_file_add(archive, "manifest.json", manifest, ZIP_FL_ENC_UTF_8) : -1;
  if (index < 0 || zip_file_set_mtime(archive, static_cast<zip_uint64_t>(index), kEntryTime, 0) != 0 ||
      zip_close(archive) != 0) {
    std::fprintf(stderr, "cannot write %s: %s\n", argv[1], zip_strerror(archive));
    return 1;
  }
  return 0;
}
