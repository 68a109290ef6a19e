#pragma once
// The repository's root, for tests that read the shipped scenes and controllers. The build passes
// it in, so a test program runs on its own as well as under ctest; HOPVALE_SOURCE_DIR overrides it
// (a copied tree, a test run from another checkout).

#include <cstdlib>
#include <filesystem>

#ifndef HOPVALE_TEST_SOURCE_DIR
#error "the tests' CMake passes HOPVALE_TEST_SOURCE_DIR"
#endif

namespace test_support {

inline std::filesystem::path source_dir() {
  if (const char* dir = std::getenv("HOPVALE_SOURCE_DIR"); dir != nullptr && *dir != '\0') return dir;
  return HOPVALE_TEST_SOURCE_DIR;
}

}  // namespace test_support
