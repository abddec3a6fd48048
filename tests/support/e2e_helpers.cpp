/*
 * Builds deterministic test inputs and expected console texts, and runs the programs on them in
 * scratch folders. Generated bytes depend only on size and seed arguments or on fixed constants,
 * so a failing case can be repeated. Patterns from closingPattern go through matchPrefix, which
 * leaves timing figures open while names and byte counts must match exactly. The ProgramTest
 * methods restore an archive in a subfolder of its own, so what a run leaves behind can be checked
 * by itself.
 */
#include "e2e_helpers.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <random>

namespace kesto::test {

Tree snapshot(const std::string& root) {
  namespace fs = std::filesystem;
  Tree t;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    const std::string rel = fs::relative(e.path(), root).string();
    // Anything but a regular file gets empty bytes, so a directory compares equal to an empty file
    // of the same name.
    t[rel] = e.is_regular_file() && !e.is_symlink() ? readFile(e.path().string()) : Bytes{};
  }
  return t;
}

Bytes slowText(size_t n, uint32_t seed) {
  const Bytes noise = randomBytes(n, seed);
  Bytes b(n);
  // A noise byte of 16 gives a space, as 16 % 8 is 0; 27 gives 'b', as 27 % 26 is 1.
  for (size_t i = 0; i < n; ++i) b[i] = noise[i] % 8 == 0 ? ' ' : 'a' + noise[i] % 26;
  return b;
}

Sandbox::Sandbox() { std::filesystem::create_directories(work); }

// Needs s to be at most 74 characters: the subtraction is unsigned and would wrap to a huge count.
std::string line74(const std::string& s) { return s + std::string(74 - s.size(), ' ') + "\n"; }

// The title may have up to 27 characters: with the 14 spaces before it, it fills the 41 columns
// between the bars.
std::string titleBox(const std::string& title) {
  return line74(std::string(15, ' ') + std::string(41, '_')) +
         line74(std::string(14, ' ') + "|" + std::string(14, ' ') + title +
                std::string(27 - title.size(), ' ') + "|") +
         line74(std::string(14, ' ') + "|      VELD file compressor/archiver      |") +
         line74(std::string(14, ' ') + "|" + std::string(41, '_') + "|");
}

std::string integerBanner(const std::string& title) {
  return titleBox(title) +
         line74(std::string(16, ' ') + "Full CPU compatibility (Integer version)") + line74("");
}

std::string usageText(const std::string& title, const std::vector<std::string>& instructions) {
  std::string s = titleBox(title) + line74(std::string(29, ' ') + "INSTRUCTIONS");
  for (const std::string& l : instructions) s += line74(l);
  return s;
}

Bytes sampleText(size_t n) {
  std::string s;
  const char* words[] = {"alpha ", "beta ", "gamma ", "delta\n", "epsilon ", "zeta, "};
  // With i = 5q + r the index is 36q + 7r, which is r modulo 6, so the same five words repeat
  // every 31 bytes.
  for (uint32_t i = 0; s.size() < n; ++i) s += words[(i * 7 + i / 5) % 6];
  s.resize(n);
  return Bytes(s.begin(), s.end());
}

Bytes peLike() {
  Bytes b = {0x4D, 0x5A, 0x90, 0x00, 0x03, 0x00, 0x00, 0x00};
  Bytes noise = randomBytes(200000, 99);
  for (size_t i = 0; i < noise.size(); ++i) {
    if (i % 9 == 0) {
      // Among multiples of 9, odd i gives 0xE8 and even i 0xE9: 9 a call, 18 a jump.
      b.push_back(i % 2 ? 0xE8 : 0xE9);
    } else {
      b.push_back(static_cast<uint8_t>(i % 5 ? noise[i] & 0x0F : noise[i]));
    }
  }
  return b;
}

Bytes elfLike(size_t n, uint32_t seed) {
  std::mt19937 gen(seed);
  Bytes b = {0x7F, 'E', 'L', 'F', 2, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0x3E, 0, 1, 0, 0, 0};
  // Zeros fill the header up to 64 bytes, where the first function offset lies; a smaller n cuts
  // it short.
  b.resize(std::min<size_t>(64, n), 0);
  const size_t codeEnd = n / 10 * 7;
  std::vector<int64_t> functions;
  for (size_t at = 64; at < codeEnd; at += 96 + gen() % 640) functions.push_back(int64_t(at));
  static const uint8_t kOps[] = {0x48, 0x89, 0xE5, 0x8B, 0x45, 0x08, 0x83, 0xEC, 0x10, 0xC3, 0x50,
                                 0x53, 0x5D, 0x31, 0xC0, 0x90, 0x0F, 0x1F, 0x44, 0x00, 0x74, 0xEB};
  // A small n leaves no functions, and the check keeps the modulo below from dividing by zero. The
  // 5 leaves room for an opcode and its four-byte operand.
  while (!functions.empty() && b.size() + 5 < codeEnd) {
    const uint32_t r = gen() % 12;
    if (r >= 2) {
      b.push_back(kOps[gen() % sizeof kOps]);
      continue;
    }
    b.push_back(r == 0 ? 0xE8 : 0xE9);
    // The smaller of two draws: low-numbered functions are called most.
    const size_t f = std::min(gen() % functions.size(), gen() % functions.size());
    // The opcode is already in b, so size + 4 is the end of the instruction. With the opcode at
    // 1000 and a function at 64, rel is 64 - 1005 = -941, stored low byte first as 53 FC FF FF.
    const int64_t rel = functions[f] - int64_t(b.size() + 4);  // from the next instruction
    for (int k = 0; k < 4; ++k) b.push_back(uint8_t(uint64_t(rel) >> (8 * k)));
  }
  static const char* const kNames[] = {"malloc", "free", "printf", "strlen", "memcpy",
                                       "open", "read", "write", "close", "exit", "getenv"};
  while (b.size() < n) {
    if (gen() % 3 == 0) {  // an address table entry
      const uint64_t address = 0x400000 + gen() % n;
      for (int k = 0; k < 8; ++k) b.push_back(uint8_t(address >> (8 * k)));
    } else {
      const char* s = kNames[gen() % (sizeof kNames / sizeof kNames[0])];
      b.insert(b.end(), s, s + std::strlen(s));
      b.push_back(0);
    }
  }
  // The last entry may run past n, so it is cut here.
  b.resize(n);
  return b;
}

Bytes bookOrStandIn() {
  std::string book = corpusDir() + "/calgary/book1";
  if (fileExists(book)) return readFile(book);
  Bytes noise = randomBytes(400000, 7);
  Bytes data = sampleText(400000);
  data.insert(data.end(), noise.begin(), noise.end());
  return data;
}

// The folder is kept so that equal file names in two folders get different labels:
// "canterbury/grammar.lsp" becomes "canterbury_grammar_lsp".
std::string corpusLabel(const std::string& path) {
  std::filesystem::path p(path);
  std::string label = p.parent_path().filename().string() + "_" + p.filename().string();
  for (char& c : label) {
    if (!isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return label;
}

bool oneLine(const std::string& err) {
  return !err.empty() && err.back() == '\n' && err.find('\n') == err.size() - 1;
}

size_t count(const std::string& s, char c) {
  size_t n = 0;
  for (char x : s) n += x == c;
  return n;
}

// Keeps what follows the last carriage return, dropping progress text that overwrites itself on
// one line.
std::string messages(const std::string& err) {
  const size_t cr = err.rfind('\r');
  return cr == std::string::npos ? err : err.substr(cr + 1);
}

// In the pattern, '#' takes a whole run of one or more digits and '@' exactly one; other
// characters stand for themselves. Returns the offset just after the match, or npos. As '#' is
// greedy, a digit or '@' right after it can never match.
size_t matchPrefix(const std::string& text, const std::string& pattern) {
  size_t t = 0;
  auto digit = [&](size_t i) { return i < text.size() && text[i] >= '0' && text[i] <= '9'; };
  for (char p : pattern) {
    if (p == '#') {
      if (!digit(t)) return std::string::npos;
      while (digit(t)) ++t;
    } else if (p == '@') {
      if (!digit(t)) return std::string::npos;
      ++t;
    } else {
      if (t >= text.size() || text[t] != p) return std::string::npos;
      ++t;
    }
  }
  return t;
}

bool matchesWhole(const std::string& text, const std::string& pattern) {
  // A failed match gives npos, which no text size equals, so it counts as false.
  return matchPrefix(text, pattern) == text.size();
}

std::string closingPattern(const std::string& in, uint64_t inBytes, const std::string& out,
                           uint64_t outBytes) {
  // "#.@@" accepts 0.05 or 12.30 but not 1.5. A '#' or '@' in a file name would act as a wildcard
  // too.
  return in + " (" + std::to_string(inBytes) + ") to " + out + " (" + std::to_string(outBytes) +
         " ) in #.@@ s. #KB/s.\n";
}

// The name at offset `at` is one length byte followed by its characters, so the new name must fit
// in 255. With an old length of 3 at offset 10, copying resumes at 14; nothing else in the archive
// is adjusted.
Bytes withStoredName(const Bytes& arc, size_t at, const std::string& name) {
  size_t oldLen = arc[at];
  Bytes out(arc.begin(), arc.begin() + static_cast<long>(at));
  out.push_back(static_cast<uint8_t>(name.size()));
  out.insert(out.end(), name.begin(), name.end());
  out.insert(out.end(), arc.begin() + static_cast<long>(at + 1 + oldLen), arc.end());
  return out;
}

bool makeFullDevice(const std::string& path) {
  // On Linux, character device 1:7 is /dev/full, where every write fails with "no space left".
  // Creating it takes privileges, so callers must handle false.
  return ::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 7)) == 0;
}

RunResult ProgramTest::restoreIn(const std::string& sub, const std::string& arc) {
  std::string d = path(sub);
  ::mkdir(d.c_str(), 0755);
  // The program runs inside the subfolder, so the archive is given through path() and not by its
  // bare name.
  return runProgram(program_, {"d", path(arc)}, d);
}

void ProgramTest::expectRefused(const Bytes& variant, const std::string& what) {
  SCOPED_TRACE(what);
  writeFile(path("bad.k"), variant);
  // A new folder for each variant, so a file restored by an earlier call cannot affect the check
  // for "doc" below.
  std::string sub = "r" + std::to_string(++runs_);
  RunResult r = restoreIn(sub, "bad.k");
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(oneLine(r.err)) << r.err;
  EXPECT_EQ(r.err.rfind(path("bad.k"), 0), 0u) << r.err;  // names the archive
  EXPECT_FALSE(fileExists(path(sub + "/doc")));
}

// The settings are taken by value because the input and archive names are appended. Both are
// relative to dir, where the program runs, and the archive is named a.k.
RunResult compressIn(const std::string& dir, const std::string& program,
                     std::vector<std::string> settings, const Bytes& data,
                     const std::string& name) {
  writeFile(dir + "/" + name, data);
  settings.insert(settings.end(), {name, "a.k"});
  return runProgram(program, settings, dir);
}

}  // namespace kesto::test
