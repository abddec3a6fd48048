/*
 * Describes the settings and header fields of each offered generation in one table, and turns
 * named settings into the command words its program accepts. The order within a row ties
 * everything together: defaults() reads words in that order, words() writes them in it and pairs
 * them with ranges() by index, and describeFields() walks the header the same way. The lookups at
 * the end go from a file suffix or a typed name to a registry row, and presence in the table
 * decides which releases are offered.
 */
#include "frontend/options.h"

#include <algorithm>

namespace kesto::frontend {

namespace {

// The settings of the releases after 0.5b differ only in the memory's unit.
std::vector<Setting> matchStageSettings(std::string_view unit) {
  // `lz` must stay ahead of `step`: defaults() decides whether a step word follows from the lz
  // value it has just read.
  return {{"memory", unit},
          {"limit", "clone limit"},
          {"lz", "match stage: 0 off, 1 on"},
          {"step", "match step (with --lz 1)"}};
}

std::vector<HeaderField> matchStageFields(int width) {
  // A width of 4 gives four 4-byte fields, 16 bytes in all. A width of 1 gives a 2-byte memsize
  // and three single bytes, 5 in all; either total is one field less when lz is not 1.
  return {{"memsize", width == 4 ? 4 : 2}, {"limit", width}, {"lz", width}, {"step", width}};
}

const std::vector<Setting> kDigitSettings = {
    {"memory", "memory digit: pool 2^(23+digit) bytes (8 and 9: 1.4 and 1.8 GB)"},
    {"limit", "clone limit digit"},
    {"length", "clone margin digit"}};

const std::vector<HeaderField> kDigitFields = {{"exponent", 1}, {"limit", 1}, {"factor", 1}};
constexpr std::string_view kMillions = "pool in millions of bytes";

const std::vector<GenerationOptions>& table() {
  // Built on the first call and kept for the whole run, so pointers and references into the rows
  // stay valid.
  static const std::vector<GenerationOptions> rows = {
      {"kesto02", kDigitSettings, kDigitFields, 1},
      {"kesto03", kDigitSettings, kDigitFields, 1},
      {"kesto03a", kDigitSettings, kDigitFields, 1},
      {"kesto04", kDigitSettings, kDigitFields, 1},
      {"kesto05b",
       {{"memory", "pool in bytes"},
        {"limit", "clone limit"},
        {"length", "clone margin"},
        {"lz", "match stage: 0 off, 1 on"},
        {"step", "match step (with --lz 1)"}},
       {{"memsize", 4}, {"limit", 4}, {"factor", 4}, {"lz", 4}, {"step", 4}},
       1},
      {"kesto06", matchStageSettings(kMillions), matchStageFields(4), 1},
      {"kesto06b", matchStageSettings(kMillions), matchStageFields(4), 1},
      {"kesto06c", matchStageSettings(kMillions), matchStageFields(4), 1},
      {"kesto07", matchStageSettings(kMillions), matchStageFields(4), 1},
      {"kesto07b", matchStageSettings(kMillions), matchStageFields(4), 1},
      {"kesto08", matchStageSettings(kMillions), matchStageFields(4), 1},
      {"kesto08b", matchStageSettings(kMillions), matchStageFields(4), 1},
      {"kesto08c", matchStageSettings(kMillions), matchStageFields(4), 1},
      {"kesto08d", matchStageSettings(kMillions), matchStageFields(1), 1},
      {"kesto08e", matchStageSettings(kMillions), matchStageFields(1), 1},
      {"kesto09", matchStageSettings(kMillions), matchStageFields(1), 1},
      {"kesto09b", matchStageSettings(kMillions), matchStageFields(1), 1},
      {"kesto10", {{"memory", kMillions}}, {{"memsize", 2}}, 1},
  };
  return rows;
}

uint64_t readLE(const uint8_t* p, int bytes) {
  uint64_t v = 0;
  // Low byte first: 0x20 0x03 gives 0x0320 = 800. The cast comes before the shift because a byte
  // promoted to int could not be shifted by 32 or more. `bytes` may be at most 8.
  for (int i = 0; i < bytes; ++i) v |= static_cast<uint64_t>(p[i]) << (8 * i);
  return v;
}

}  // namespace

const std::vector<GenerationOptions>& allGenerationOptions() { return table(); }

const GenerationOptions* generationOptions(std::string_view program) {
  for (const GenerationOptions& g : table())
    if (g.program == program) return &g;
  // Null also serves as the mark of a release that is not offered; see offeredGenerations.
  return nullptr;
}

std::vector<std::string_view> allSettingNames() {
  return {"memory", "limit", "length", "lz", "step"};
}

const std::vector<WordRange>& GenerationOptions::ranges() const {
  // Worked out once per program: the registry walks the pool check's refusals at the ends.
  static std::map<std::string_view, std::vector<WordRange>> known;
  auto it = known.find(program);
  if (it == known.end()) {
    const ReleaseRow* row = findRelease(program);
    // Thrown before anything is stored, so a failed lookup leaves no empty entry behind.
    if (row == nullptr) throw OptionError(std::string(program) + " is not built here");
    it = known.emplace(program, acceptedRanges(*row)).first;
  }
  // Map entries do not move when others are added, so the returned reference outlasts later calls
  // for other programs.
  return it->second;
}

const Setting* GenerationOptions::find(std::string_view name) const {
  for (const Setting& s : settings)
    if (s.name == name) return &s;
  return nullptr;
}

SettingValues GenerationOptions::defaults(const ReleaseRow& row) const {
  const std::vector<std::string> w = splitArgs(row.standard);
  SettingValues v;
  size_t at = 1;  // after "c"
  for (const Setting& s : settings) {
    // A step takes up a word only when lz is 1. Standard words "c 100 50 0" for memory, limit, lz
    // and step give 100, 50 and 0, and no step entry.
    if (s.name == "step" && v["lz"] != 1) continue;
    // When the words run out, the remaining settings get no value from them, and words() later
    // asks for any required one still missing.
    if (at < w.size()) v[std::string(s.name)] = std::stoll(w[at++]);
  }
  return v;
}

std::vector<std::string> GenerationOptions::words(const SettingValues& values) const {
  // Unknown names are refused first, so that a setting of another generation is reported as such
  // and not silently ignored.
  for (const auto& [name, value] : values) {
    (void)value;
    if (find(name) == nullptr)
      throw OptionError("--" + name + " is not a setting of " + std::string(program));
  }
  const bool lz = values.count("lz") != 0 && values.at("lz") == 1;
  std::vector<std::string> w{"c"};
  // Also establishes that the release is built here, by throwing otherwise; the unchecked
  // findRelease(program) further down depends on that.
  const std::vector<WordRange>& bounds = ranges();
  for (size_t i = 0; i < settings.size(); ++i) {
    const Setting& s = settings[i];
    // Matched by position, so the registry's ranges must follow the order of the settings. at()
    // throws if there are fewer ranges than settings.
    const WordRange& range = bounds.at(i);
    const std::string name(s.name);
    auto it = values.find(name);
    if (s.name == "step" && !lz) {
      // A step given without the match stage is an error, while one left out is simply omitted
      // from the words.
      if (it != values.end())
        throw OptionError("--step needs the match stage (--lz 1) in " + std::string(program));
      continue;
    }
    // The -1 is only a placeholder: a missing setting other than step throws on the next test.
    // With defaultStep 1, memory 100, limit 50 and lz 1 become "c 100 50 1 1", provided each is in
    // range.
    const int64_t v = it != values.end() ? it->second : s.name == "step" ? defaultStep : -1;
    if (it == values.end() && s.name != "step")
      throw OptionError(std::string(program) + " needs --" + name);
    // Both ends are inclusive.
    if (v < range.min || v > range.max)
      throw OptionError("--" + name + " " + std::to_string(v) + " is out of range for " +
                        std::string(program) + ": " + std::to_string(range.min) + " to " +
                        std::to_string(range.max) + " (" + std::string(s.meaning) + ")");
    w.push_back(std::to_string(v));
  }
  // Inside the ends a pool check may still refuse a size (a byte count that wraps).
  if (!findRelease(program)->accepts(w)) {
    std::string all;
    for (const std::string& word : w) all += (all.empty() ? "" : " ") + word;
    throw OptionError(std::string(program) + " refuses the settings '" + all +
                      "' (its pool check; see its usage text)");
  }
  return w;
}

std::string GenerationOptions::describeFields(const uint8_t* archive, size_t size, int sizeBytes,
                                              size_t fieldsEnd) const {
  std::string text;
  size_t at = static_cast<size_t>(sizeBytes);
  uint64_t lz = 0;
  for (const HeaderField& f : fields) {
    // The header holds no step field unless lz is 1, so skipping it keeps `at` in line with the
    // bytes.
    if (f.name == "step" && lz != 1) continue;
    // Checked before the read, so a truncated header gives an empty text and no access past
    // `size`.
    if (at + static_cast<size_t>(f.bytes) > size) return {};
    const uint64_t v = readLE(archive + at, f.bytes);
    if (f.name == "lz") lz = v;
    at += static_cast<size_t>(f.bytes);
    if (!text.empty()) text += ' ';
    text += std::string(f.name) + "=" + std::to_string(v);
  }
  // The fields must end exactly where the caller's header parse put their end; otherwise the
  // layout does not match and nothing is shown. With an 8-byte size, a lone 2-byte memsize has to
  // end at 10.
  return at == fieldsEnd ? text : std::string();
}

std::string suffixOf(std::string_view program) {
  // Drops the first five characters: "kesto03a" gives ".k03a". The min keeps substr from throwing
  // on a shorter name, which gives just ".k".
  return ".k" + std::string(program.substr(std::min<size_t>(5, program.size())));
}

const ReleaseRow* releaseBySuffix(const std::string& name) {
  const ReleaseRow* best = nullptr;
  size_t bestLength = 0;
  // Goes through all releases, not just the offered ones, and the comparison is case-sensitive. A
  // name that consists of the suffix alone does not match.
  for (const ReleaseRow& r : releases()) {
    const std::string s = suffixOf(r.program);
    // The longest suffix wins: ".k03a" over a shorter one it might end with.
    if (name.size() > s.size() && name.compare(name.size() - s.size(), s.size(), s) == 0 &&
        s.size() > bestLength) {
      best = &r;
      bestLength = s.size();
    }
  }
  return best;
}

std::vector<const ReleaseRow*> offeredGenerations() {
  std::vector<const ReleaseRow*> offered;
  // Keeps the registry's order, which headerCandidates reverses to put the newest first.
  for (const ReleaseRow& r : releases())
    if (generationOptions(r.program) != nullptr) offered.push_back(&r);
  return offered;
}

const ReleaseRow& generationNamed(const std::string& name) {
  for (const ReleaseRow* r : offeredGenerations()) {
    // Releases and programs are matched without regard to case: "0.9b" is 0.9B, "KESTO09B"
    // kesto09b.
    std::string release(r->release), asked(name);
    std::transform(release.begin(), release.end(), release.begin(), ::tolower);
    std::transform(asked.begin(), asked.end(), asked.begin(), ::tolower);
    // The registry's program name is compared as it stands with the lowered request, so it has to
    // be lower case to match. The first match in registry order wins.
    if (r->program == asked || release == asked) return *r;
  }
  std::string list;
  for (const ReleaseRow* r : offeredGenerations())
    list += (list.empty() ? "" : ", ") + std::string(r->release);
  throw OptionError("unknown generation '" + name + "' (one of " + list + ", or a program name)");
}

}  // namespace kesto::frontend
