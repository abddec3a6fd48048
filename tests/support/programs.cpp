#include "programs.h"

#include <cctype>
#include <ostream>
#include <stdexcept>

#include "e2e_helpers.h"

namespace kesto::test {

namespace {

// Files of different kinds for the extra settings: text, an executable, a sparse picture, a
// short program.
const std::vector<std::string> kFew = {"calgary/paper4", "calgary/obj1", "calgary/pic",
                                       "canterbury/grammar.lsp"};
// Files that also run with the match stage of 0.9B: text, a dictionary-like list, binary data,
// a picture, source code.
const std::vector<std::string> kMatchFiles = {"calgary/book1",          "calgary/paper1",
                                              "calgary/obj2",           "calgary/pic",
                                              "calgary/progc",          "canterbury/kennedy.xls",
                                              "canterbury/alice29.txt"};

// Made-up executables of about the sizes of small, middling and large system programs.
Bytes elfSmall() { return elfLike(151000, 1); }
Bytes elfMedium() { return elfLike(1266000, 2); }
Bytes elfLarge() { return elfLike(9246000, 3); }

// A row of kesto08c to kesto09: one corpus pass without LZ at a pool that fills (2 million bytes
// reach every soft-limit move and the hard limit on the larger files), one with a roomy pool, and
// the LZ steps on the match files.
ProgramRow floatPairRow(const char* program, const char* release, size_t fixedHeader,
                        const char* typeOfDic) {
  return {program,
          release,
          "gen08c_09",
          {"8", "2", "1", "3"},
          {{"lz_off_full_pool", {"2", "1", "0"}, {}},
           {"lz_off", {"64", "2", "0"}, kFew},
           {"step_1", {"16", "3", "1", "1"}, kMatchFiles},
           {"step_2_full_pool", {"2", "2", "1", "2"}, kMatchFiles},
           {"step_255", {"16", "3", "1", "255"}, kFew}},
          {{"dictionary", "canterbury/grammar.lsp", nullptr, "grammar.dic", {"8", "2", "1", "1"},
            typeOfDic},
           {"elf_named_exe", "", elfSmall, "small.exe", {"8", "2", "1", "2"}, "EXE file "},
           {"elf_named_exe_lz_off", "", elfSmall, "small.exe", {"8", "2", "0"}, "EXE file "},
           {"pe_like_mz", "", peLike, "program", {"8", "2", "1", "1"}, "EXE file "}},
          true,
          fixedHeader,
          1,
          8,
          " \n",
          "decode_gen08c_09"};
}

// kesto08 and kesto08b: kesto08c's settings; the profile comes from the name alone, so a file
// that begins with MZ but has no executable's name is no executable to them.
ProgramRow namedProfileRow(const char* program, const char* release) {
  ProgramRow r = floatPairRow(program, release, 24, "Dictionary");
  r.generation = "gen08_08b";
  r.typed = {{"dictionary", "canterbury/grammar.lsp", nullptr, "grammar.dic", {"8", "2", "1", "1"},
              "Dictionary"},
             {"elf_named_exe", "", elfSmall, "small.exe", {"8", "2", "1", "2"}, "EXE file "},
             {"elf_named_exe_lz_off", "", elfSmall, "small.exe", {"8", "2", "0"}, "EXE file "},
             {"elf_named_dll", "", elfSmall, "lib.dll", {"8", "2", "1", "2"}, "EXE Library"},
             {"pe_like_mz_unnamed", "", peLike, "program", {"8", "2", "1", "1"}, ""}};
  r.afterName = 0;
  r.typeLead = "\n";
  r.fuzzTarget = "decode_gen08_08b";
  return r;
}

std::vector<ProgramRow> makeRows() {
  const std::vector<CorpusSetting> singleBrain = {{"", {"2", "2", "3"}, {}}};
  return {
      {"kesto02", "0.2", "gen02_04", {"0", "1", "0"}, singleBrain, {}, false, 7, 0, 4, "",
       "decode_gen02_04"},
      {"kesto03", "0.3", "gen02_04", {"0", "2", "1"}, singleBrain, {}, false, 7, 0, 4, "",
       "decode_gen02_04"},
      {"kesto03a", "0.3a", "gen02_04", {"0", "1", "0"}, singleBrain, {}, false, 7, 0, 4, "",
       "decode_gen02_04"},
      {"kesto04", "0.4", "gen02_04", {"0", "0", "0"}, singleBrain, {}, false, 7, 0, 4, "",
       "decode_gen02_04"},
      {"kesto05b",
       "0.5b",
       "gen05b_06",
       {"8000000", "2", "3", "1", "4"},
       {{"", {"8000000", "2", "3", "1", "4"}, {}},
        {"", {"8000000", "1", "7", "0"}, kFew},
        {"", {"100000000", "1", "1", "1", "1"}, kFew},
        {"", {"336", "4", "16", "1", "255"}, kFew}},  // the smallest pool
       {},
       false,
       24,
       0,
       4,
       "",
       "decode_gen05b_06"},
      {"kesto06",
       "0.6",
       "gen05b_06",
       {"8", "2", "1", "4"},
       {{"", {"64", "2", "0"}, {}},
        {"", {"256", "2", "1", "1"}, kFew},
        {"", {"1", "1", "1", "4"}, kFew},
        {"", {"2", "3", "1", "255"}, kFew}},
       {},
       false,
       20,
       0,
       4,
       "",
       "decode_gen05b_06"},
      namedProfileRow("kesto08", "0.8"),
      namedProfileRow("kesto08b", "0.8b"),
      floatPairRow("kesto08c", "0.8c", 24, "Dictionary"),
      floatPairRow("kesto08d", "0.8d", 13, "Dictionary"),
      floatPairRow("kesto08e", "0.8e", 13, "Dictionary"),
      floatPairRow("kesto09", "0.9", 13, "Dictionary"),
      {"kesto09b",
       "0.9B",
       "gen09b",
       {"55", "2", "1", "3"},
       {{"lz_off", {"64", "2", "0"}, {}},
        {"step_1", {"64", "3", "1", "1"}, kMatchFiles},
        {"step_2", {"64", "3", "1", "2"}, kMatchFiles},
        {"step_255", {"64", "3", "1", "255"}, kMatchFiles}},
       {// A word list under a .dic name takes the dictionary hash.
        {"dictionary_hash", "canterbury/grammar.lsp", nullptr, "grammar.dic",
         {"64", "2", "1", "1"}, "Dictionary"},
        {"elf_small", "", elfSmall, "small", {"64", "2", "1", "2"}, ""},
        {"elf_medium", "", elfMedium, "medium", {"64", "2", "1", "2"}, ""},
        {"elf_named_exe", "", elfSmall, "small.exe", {"64", "2", "1", "2"}, "EXE file "},
        {"elf_named_exe_lz_off", "", elfSmall, "small.exe", {"64", "2", "0"}, "EXE file "},
        {"pe_like_mz", "", peLike, "program", {"64", "2", "1", "1"}, "EXE file "}},
       true,
       13,
       1,
       8,
       " \n ",
       "decode_gen09b"},
      {"kesto10",
       "1.0",
       "gen10",
       {"55"},
       {{"", {"100"}, {}}},
       {{"elf_small", "", elfSmall, "small", {"100"}, ""},
        {"elf_medium", "", elfMedium, "medium", {"100"}, ""},
        {"elf_large", "", elfLarge, "large", {"100"}, ""},
        {"elf_named_exe", "", elfSmall, "small.exe", {"100"}, "EXE file "},
        {"pe_like_mz", "", peLike, "program", {"100"}, "EXE file "}},
       true,
       10,
       1,
       8,
       " MBytes -  ",
       "decode_gen10"},
  };
}

}  // namespace

const std::vector<ProgramRow>& programs() {
  static const std::vector<ProgramRow> rows = makeRows();
  return rows;
}

void PrintTo(const ProgramRow& p, std::ostream* os) { *os << p.program; }

const ProgramRow& programRow(const std::string& program) {
  for (const ProgramRow& p : programs())
    if (program == p.program) return p;
  throw std::invalid_argument("no program row for " + program);
}

std::vector<std::string> compressCommand(const std::vector<std::string>& settings,
                                         const std::string& in, const std::string& out) {
  std::vector<std::string> a = {"c"};
  a.insert(a.end(), settings.begin(), settings.end());
  a.push_back(in);
  a.push_back(out);
  return a;
}

std::vector<std::string> restoreCommand(const ProgramRow& p, const std::string& archive,
                                        const std::string& out) {
  if (p.storesName) return {"d", archive};
  return {"d", archive, out};
}

size_t codedStart(const ProgramRow& p, size_t nameLength) {
  return p.fixedHeader + (p.storesName ? 1 + nameLength : 0) + p.afterName;
}

std::string testName(std::string s) {
  for (char& c : s)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return s;
}

}  // namespace kesto::test
