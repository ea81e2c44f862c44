#pragma once

#include <filesystem>
#include <stdexcept>
#include <utility>

#include "badges/badge_schema.h"
#include "main/core.h"
#include "testing/test_support.h"

namespace quorvin::testing {

// Opens the store in `data_dir` exactly as the program does at start-up (the
// badge tables included), for tests of the program's own settings and for
// benchmarks, which must measure the user's path rather than the throwaway
// fixture's.
inline TestContext::StoreOpener program_store(std::filesystem::path data_dir) {
  return [data_dir = std::move(data_dir)](const std::filesystem::path&) {
    auto db = open_app_database(data_dir);
    if (!db) throw std::runtime_error(db.error());
    // Start-up only warns when these fail (a read-only store, say); so does this.
    (void)badges::init_badge_tables(*db);
    return std::move(*db);
  };
}

// The same, in the context's own temporary directory.
inline TestContext::StoreOpener program_store() {
  return [](const std::filesystem::path& dir) { return program_store(dir)(dir); };
}

}  // namespace quorvin::testing
