// Checks shared by the type-profile tests of every release (core/detect.h).
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "core/detect.h"
#include "core/failure.h"

namespace kesto::test {

// Each code, read from an archive, must be refused as damage naming that archive.
template <class Profile>
void expectStoredCodesRefused(const ProfileTable<Profile>& table, std::initializer_list<int> codes,
                              const std::string& archiveName) {
  for (int code : codes) {
    SCOPED_TRACE(code);
    try {
      table.storedProfile(code, archiveName);
      ADD_FAILURE() << "accepted";
    } catch (const Failure& f) {
      EXPECT_EQ(f.kind, Failure::Kind::kDamaged);
      EXPECT_EQ(f.name, archiveName);
    }
  }
}

// A row of a match-hash profile table (0.9, 0.9B) as the tables print it.
struct HashProfileRow {
  const char* name;
  uint32_t lzback, lzshift, lzctx;
  int exeat;
};

// The table holds exactly these rows, and a stored code selects its own row.
template <class Profile, size_t N>
void expectHashProfiles(const ProfileTable<Profile>& table, const HashProfileRow (&rows)[N]) {
  ASSERT_EQ(table.count, N);
  for (size_t code = 0; code < N; ++code) {
    SCOPED_TRACE(code);
    const Profile& p = table.profiles[code];
    EXPECT_EQ(p.name, rows[code].name);
    EXPECT_EQ(p.lzback, rows[code].lzback);
    EXPECT_EQ(p.lzshift, rows[code].lzshift);
    EXPECT_EQ(p.lzctx, rows[code].lzctx);
    EXPECT_EQ(p.exeat, rows[code].exeat);
    EXPECT_EQ(&table.storedProfile(static_cast<int>(code), "arc"), &p);
  }
}

}  // namespace kesto::test
