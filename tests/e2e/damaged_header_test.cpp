// Damaged archive headers, release by release: each damage is refused with its own one-line
// reason naming the archive, exit status 1 and no output left. The reason matters: a damage
// that slips past its own check may still be stopped by a later one, with another reason.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "e2e_helpers.h"
#include "test_support.h"

using namespace kesto::test;

namespace {

// Checks that a restore refuses an archive whose header was shortened or changed, and that it
// gives the expected reason. Each test has archiveOf compress sample data with the real program,
// which yields one good archive. The helpers cut, with and appended turn copies of it into damaged
// ones, and expectReasons restores each copy and compares exit status, message and output folder.
// The field offsets are written into the tests, so a change of header layout or of the stored
// name's length must be followed there.
const char kEnds[] = "it ends early";

// The label serves the failure report through SCOPED_TRACE; archive and reason are what a case
// tests.
struct Damage {
  std::string what;
  Bytes archive;
  std::string reason;  // the text in parentheses after "damaged archive"
};

// keep must not exceed b.size(), since the end iterator is not checked. With keep equal to a
// field's offset, that field is the first one missing: cut(good, 4) leaves a whole four-byte
// filesize and nothing else.
Bytes cut(const Bytes& b, size_t keep) { return Bytes(b.begin(), b.begin() + long(keep)); }
// Works on its own copy, so the good archive can serve the next case. The field overwrites bytes
// in place and the length stays the same, so the archive does not become a short one as well. at +
// field.size() must lie within b.
Bytes with(Bytes b, size_t at, const Bytes& field) {
  std::copy(field.begin(), field.end(), b.begin() + long(at));
  return b;
}
// Lowest byte first, as the headers store it: 335 is 0x14F and becomes 4F 01 00 00.
Bytes le32(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }
// Bits above the low 16 are dropped, so v must be below 65536; 4296 is 0x10C8 and becomes C8 10.
Bytes le16(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8)}; }
Bytes appended(Bytes b) {
  b.push_back(0);
  return b;
}

// Restores each variant as `program d ../bad.k [out]` in a fresh folder; `restored` is the name
// the restore would create.
void expectReasons(const std::string& program, bool namedOutput, const std::string& restored,
                   const std::vector<Damage>& cases) {
  for (const Damage& c : cases) {
    SCOPED_TRACE(program + ": " + c.what);
    // A new folder per case, so that a file restored by one case cannot fail the check of the
    // next.
    ScratchDir d;
    writeFile(d.file("bad.k"), c.archive);
    ::mkdir(d.file("r").c_str(), 0755);
    // The program runs inside r while the archive lies one level up. The message has to repeat the
    // path as it was given, hence "../bad.k" in the expected text.
    std::vector<std::string> args = {"d", "../bad.k"};
    if (namedOutput) args.push_back(restored);
    RunResult r = runProgram(program, args, d.file("r"));
    EXPECT_EQ(r.status, 1);
    // Compares the whole message, so a refusal by a later check, which has another reason, fails
    // the case.
    EXPECT_EQ(messages(r.err), "../bad.k: damaged archive (" + c.reason + ")\n");
    EXPECT_FALSE(fileExists(d.file("r/" + restored)));
  }
}

Bytes archiveOf(const std::string& program, const std::vector<std::string>& settings,
                const Bytes& data) {
  ScratchDir d;
  RunResult r = compressIn(d.path(), program, settings, data, "doc");
  // EXPECT and not ASSERT: the fatal form returns without a value and does not compile in a
  // function that returns Bytes.
  EXPECT_EQ(r.status, 0) << r.err;
  return readFile(d.file("a.k"));
}

TEST(DamagedHeaders, SingleBrainReleases) {
  // Header: filesize (4), memory exponent, limit, factor.
  struct Release {
    const char* program;
    // The largest values the release accepts. The cases add 1 to get the first refused one:
    // exponent 31 for kesto02, 33 for the others.
    int maxExponent, maxLimit;
    bool factor128;  // 0.4 stores factors 128 and 255
  };
  const Release releases[] = {
      {"kesto02", 30, 8, false},
      {"kesto03", 32, 8, false},
      {"kesto03a", 32, 8, false},
      {"kesto04", 32, 10, true},
  };
  for (const Release& rel : releases) {
    // One archive per release serves all its cases. Its seven header bytes are filesize at 0 to 3,
    // exponent at 4, limit at 5 and factor at 6, so the coded stream starts at 7.
    const Bytes good = archiveOf(rel.program, {"c", "1", "2", "3"}, randomBytes(2000, 3));
    const char* memory = "impossible memory size";
    const char* model = "impossible model settings";
    // The cuts walk through the header field by field, and cut(good, 7) leaves it complete with no
    // coded stream behind it. The changed values lie at the edges of the valid ranges or in a gap
    // between valid factors. The appended byte leaves header and stream intact, so just the check
    // at the end can refuse it.
    std::vector<Damage> cases = {
        {"empty", {}, kEnds},
        {"inside filesize", cut(good, 3), kEnds},
        {"before the exponent", cut(good, 4), kEnds},
        {"before the factor", cut(good, 6), kEnds},
        {"before the coder start", cut(good, 7), kEnds},
        {"one byte short", cut(good, good.size() - 1), kEnds},
        {"exponent 22", with(good, 4, {22}), memory},
        {"exponent above the largest", with(good, 4, {uint8_t(rel.maxExponent + 1)}), memory},
        {"exponent 255", with(good, 4, {255}), memory},
        {"limit 0", with(good, 5, {0}), model},
        {"limit above the largest", with(good, 5, {uint8_t(rel.maxLimit + 1)}), model},
        {"factor 0", with(good, 6, {0}), model},
        {"factor 5", with(good, 6, {5}), model},
        {"factor 254", with(good, 6, {254}), model},
        {"byte appended", appended(good), "bytes left after the coded stream"},
    };
    // For kesto04 these two factors are valid header values, so the model check would let them
    // pass.
    if (!rel.factor128) {
      cases.push_back({"factor 128", with(good, 6, {128}), model});
      cases.push_back({"factor 255", with(good, 6, {255}), model});
    }
    expectReasons(rel.program, true, "out", cases);
  }
}

TEST(DamagedHeaders, TwoBrainReleases) {
  // 3,000 random bytes followed by 2,000 equal ones give 5,000 in all. The equal run supplies the
  // match that the "match past the block" case cuts through.
  Bytes data = randomBytes(3000, 1);
  const Bytes run(2000, 'z');  // a long match
  data.insert(data.end(), run.begin(), run.end());
  struct Release {
    const char* program;
    // LZ has to be on, because the avan field is in the header just when the LZ field is 1.
    std::vector<std::string> settings;  // with LZ
    size_t lzAt, avanAt;                // header offsets
    // kesto05b counts memsize in bytes and kesto06 in millions of bytes, so the refused values
    // differ: 335 and 0.
    uint32_t tooSmall;                  // a memsize whose pool cannot be used
  };
  const Release releases[] = {
      {"kesto05b", {"c", "1000000", "2", "3", "1", "1"}, 16, 20, 335},
      {"kesto06", {"c", "3", "2", "1", "1"}, 12, 16, 0},
  };
  for (const Release& rel : releases) {
    const Bytes good = archiveOf(rel.program, rel.settings, data);
    // With LZ at 16 the header has a factor field at 12; in kesto06 offset 12 is already LZ.
    const bool v05 = rel.lzAt == 16;
    const char* memory = "impossible memory size";
    const char* lz = "impossible match stage setting";
    const char* model = "impossible model settings";
    // avan takes four bytes, so avanAt + 2 cuts it in half and avanAt + 4 is the start of the
    // coded stream. 0x80000001 is 2^31 + 1. In kesto06 that many millions would wrap in 32 bits to
    // 1,000,000 bytes, a usable pool, so the refusal has to look at the stored number and not at
    // the product.
    std::vector<Damage> cases = {
        {"empty", {}, kEnds},
        {"inside filesize", cut(good, 2), kEnds},
        {"before limit", cut(good, 8), kEnds},
        {"before LZ", cut(good, rel.lzAt), kEnds},
        {"inside avan", cut(good, rel.avanAt + 2), kEnds},
        {"before the coder start", cut(good, rel.avanAt + 4), kEnds},
        {"one byte short", cut(good, good.size() - 1), kEnds},
        {"memsize too small", with(good, 4, le32(rel.tooSmall)), memory},
        {"memsize above 2^31", with(good, 4, le32(0x80000001u)), memory},
        {"LZ 2", with(good, rel.lzAt, le32(2)), lz},
        {"LZ 2^32 - 1", with(good, rel.lzAt, le32(0xFFFFFFFFu)), lz},
        {"limit 0", with(good, 8, le32(0)), model},
        {"limit 256", with(good, 8, le32(256)), model},
        {"avan 0", with(good, rel.avanAt, le32(0)), model},
        {"avan 256", with(good, rel.avanAt, le32(256)), model},
        // The size cut to 4,000 ends the block inside the match that starts at 3,004.
        {"match past the block", with(good, 0, le32(4000)), "a match runs past its block"},
        {"byte appended", appended(good), "bytes left after the coded stream"},
    };
    if (v05) {
      cases.push_back({"factor 0", with(good, 12, le32(0)), model});
      cases.push_back({"factor 256", with(good, 12, le32(256)), model});
    } else {
      // 67,108,864 * 1,000,000 is 2^32 * 15,625, which leaves 0 in 32 bits although the stored
      // number is not 0.
      cases.push_back({"2^26 millions wrap to 0", with(good, 4, le32(67108864)), memory});
    }
    expectReasons(rel.program, true, "out", cases);
  }
}

// The integer releases store the name: the restore creates "doc" (L = 3).
TEST(DamagedHeaders, Release09b) {
  // filesize (8), memsize (2), limit, LZ, step, NameRecord at 13, type code at 17.
  const Bytes good = archiveOf("kesto09b", {"c", "3", "2", "1", "3"}, sampleText(5000));
  // Guards the offsets below. The record of the name "doc" takes four bytes, 13 to 16, so the type
  // code is at 17; a longer name would shift it and the cases would damage other bytes.
  ASSERT_EQ(good[17], 0);  // Default
  const char* memory = "its memory size cannot hold the brains";
  const std::vector<Damage> cases = {
      {"empty", {}, kEnds},
      {"inside filesize", cut(good, 7), kEnds},
      {"inside memsize", cut(good, 9), kEnds},
      {"before limit", cut(good, 10), kEnds},
      {"before LZ", cut(good, 11), kEnds},
      {"before the step", cut(good, 12), kEnds},
      {"before the name", cut(good, 13), kEnds},
      {"inside the name", cut(good, 15), kEnds},
      {"before the type code", cut(good, 17), kEnds},
      {"before the coder start", cut(good, 18), kEnds},
      {"one byte short", cut(good, good.size() - 1), kEnds},
      {"LZ 2", with(good, 11, {2}), "its LZ switch is neither 0 nor 1"},
      {"LZ 255", with(good, 11, {255}), "its LZ switch is neither 0 nor 1"},
      {"step 0", with(good, 12, {0}), "its LZ step is 0"},
      {"memsize 0", with(good, 8, le16(0)), memory},
      {"memsize 1", with(good, 8, le16(1)), memory},
      {"memsize 4296 wraps below the grids", with(good, 8, le16(4296)), memory},
      {"type code 13", with(good, 17, {13}), "unknown type code"},
      {"type code 255", with(good, 17, {255}), "unknown type code"},
      {"byte appended", appended(good), "bytes are left after the end of the data"},
  };
  // No output name is passed, so the program takes "doc" from the archive, and that is the file
  // that must not appear.
  expectReasons("kesto09b", false, "doc", cases);
}

TEST(DamagedHeaders, Release10) {
  // filesize (8), memsize (2), NameRecord at 10, type code at 14.
  const Bytes good = archiveOf("kesto10", {"c", "55"}, sampleText(5000));
  // The name record takes bytes 10 to 13 here, because this header has no limit, LZ or step field
  // in front of it. The coded stream starts at 15.
  ASSERT_EQ(good[14], 0);  // Default
  // The limits differ from kesto09b: there an archive with memsize 3 is the good one, here 10 is
  // still refused.
  const char* memory = "its memory size cannot hold the brains";
  const std::vector<Damage> cases = {
      {"empty", {}, kEnds},
      {"inside filesize", cut(good, 4), kEnds},
      {"inside memsize", cut(good, 9), kEnds},
      {"before the name", cut(good, 10), kEnds},
      {"inside the name", cut(good, 12), kEnds},
      {"before the type code", cut(good, 14), kEnds},
      {"inside the coder start", cut(good, 17), kEnds},
      {"one byte short", cut(good, good.size() - 1), kEnds},
      {"memsize 0", with(good, 8, le16(0)), memory},
      {"memsize 10", with(good, 8, le16(10)), memory},
      {"memsize 4300 wraps below the grids", with(good, 8, le16(4300)), memory},
      {"type code 14", with(good, 14, {14}), "unknown type code"},
      {"type code 255", with(good, 14, {255}), "unknown type code"},
      {"byte appended", appended(good), "bytes are left after the end of the data"},
  };
  expectReasons("kesto10", false, "doc", cases);
}

}  // namespace
