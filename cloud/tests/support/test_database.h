// Test databases on both engines: an SQLite file in a temporary folder, or a
// fresh database on a private PostgreSQL server that is started once per
// test binary (a copy of a cluster initdb made once per machine, in a
// temporary folder, run as the postgres user, listening only on a Unix
// socket there) and stopped when the binary exits.
//
// If the server cannot start, every PostgreSQL case fails with the reason;
// none is skipped.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "cloud/storage/database.h"

namespace dagamora::cloud::testing {

// A migrated, empty database of `engine`, removed when destroyed.
class TestDatabase {
 public:
  static Result<std::unique_ptr<TestDatabase>> Create(Engine engine);
  ~TestDatabase();

  Database& db() { return *db_; }
  const std::string& url() const { return url_; }

 private:
  TestDatabase() = default;
  std::string url_;
  std::string folder_;  // SQLite only
  std::unique_ptr<Database> db_;
};

// Base of the engine-parameterised tests: db() is a fresh database.
class EngineTest : public ::testing::TestWithParam<Engine> {
 protected:
  void SetUp() override;
  Database& db() { return test_db_->db(); }

 private:
  std::unique_ptr<TestDatabase> test_db_;
};

std::string EngineName(const ::testing::TestParamInfo<Engine>& info);

}  // namespace dagamora::cloud::testing

#define INSTANTIATE_ON_BOTH_ENGINES(suite)                                                         \
  INSTANTIATE_TEST_SUITE_P(                                                                        \
      Engines, suite,                                                                              \
      ::testing::Values(::dagamora::cloud::Engine::kSqlite, ::dagamora::cloud::Engine::kPostgres), \
      ::dagamora::cloud::testing::EngineName)
