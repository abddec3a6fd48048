// Checks shared by the type-profile tests of every release (core/detect.h).
#pragma once

#include <gtest/gtest.h>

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

}  // namespace kesto::test
