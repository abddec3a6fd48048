// What `kesto` knows about each program beyond the release registry: the settings it takes as
// named options (their ranges and where they go among the program's own words), the header
// fields `info` shows, and the archive suffix.
//
//   const GenerationOptions* g = generationOptions("kesto09b");
//   SettingValues v = g->defaults(*row);          // the registry's standard settings
//   v.set("limit", 3);
//   std::vector<std::string> words = g->words(v);  // {"c", "256", "3", "1", "1"}; throws
//                                                  // OptionError on a value out of range
//
// A row exists for every program of the family, built or not; a program is offered only when
// the registry has its row.
#pragma once

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "registry/registry.h"

namespace kesto::frontend {

// A refused command line or setting; what() is the one line to print.
struct OptionError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// One named setting, in the order of the program's words after "c". "step" is written only when
// "lz" is 1.
// Its range is the program's own (GenerationOptions::ranges).
struct Setting {
  std::string_view name;     // the long option: memory (also -m), limit, length, lz, step
  std::string_view meaning;  // for the help and the messages
};

// One header field after filesize, little-endian; "step" is present only when "lz" is 1.
struct HeaderField {
  std::string_view name;
  int bytes;
};

using SettingValues = std::map<std::string, int64_t>;

struct GenerationOptions {
  std::string_view program;
  std::vector<Setting> settings;
  std::vector<HeaderField> fields;
  int64_t defaultStep;  // the step when --lz 1 is asked for and the standard settings have none

  // The standard settings of `row` (the registry's), by name.
  SettingValues defaults(const ReleaseRow& row) const;
  // The program's words for `values`; throws OptionError naming a value out of range, a step
  // without the match stage and a setting this program does not take.
  std::vector<std::string> words(const SettingValues& values) const;
  // The header fields of `archive` ("memsize=256 limit=2 lz=0"); empty when they do not match
  // the layout (fieldsEnd: where the release's reader stopped).
  std::string describeFields(const uint8_t* archive, size_t size, int sizeBytes,
                             size_t fieldsEnd) const;
  const Setting* find(std::string_view name) const;
  // The values the program takes for each setting, in the order of `settings` (the registry's
  // acceptedRanges); throws OptionError for a program that is not built.
  const std::vector<WordRange>& ranges() const;
};

// The row of a program; null when there is none.
const GenerationOptions* generationOptions(std::string_view program);
// Every row, built or not.
const std::vector<GenerationOptions>& allGenerationOptions();
// Every setting name any program takes, in a fixed order (memory first).
std::vector<std::string_view> allSettingNames();

// The archive suffix of a program: ".k" and what follows "kesto" ("kesto09b" -> ".k09b").
std::string suffixOf(std::string_view program);
// The registry row whose suffix `name` ends with; null when none does.
const ReleaseRow* releaseBySuffix(const std::string& name);
// A release as the programs print it ("1.0", "0.9B", "0.3a") or a program name ("kesto10");
// throws OptionError listing the generations on offer when it names none.
const ReleaseRow& generationNamed(const std::string& name);
// The generations on offer: registry rows that have an option row.
std::vector<const ReleaseRow*> offeredGenerations();

}  // namespace kesto::frontend
