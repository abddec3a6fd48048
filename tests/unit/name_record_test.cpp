/*
 * Tests the name record of an archive, one length byte followed by the name's bytes, and the
 * creation of output files from it. record() builds the bytes by hand and readFromBytes() parses
 * them, so writer and reader are each held to the layout itself, and a last test joins the two.
 * Tests that look names up on disk first enter a scratch folder, because stored names are resolved
 * against the current folder. Failures are told apart by kind: damaged for a bad record, refused
 * for a name that may not be used, system for an error of the platform.
 */
#include "core/name_record.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "core/failure.h"
#include "test_support.h"

namespace {

using kesto::Failure;
using kesto::test::Bytes;
using kesto::test::InFolder;
using kesto::test::ScratchDir;

// The length is cut to one byte, so a name must stay within 255 bytes here: 256 would store 0. The
// size comes from the string and not from a terminator, so a name with a NUL inside is stored
// whole, and an empty name gives the single byte 0.
Bytes record(const std::string& name) {
  Bytes b(1 + name.size());
  b[0] = static_cast<uint8_t>(name.size());
  std::copy(name.begin(), name.end(), b.begin() + 1);
  return b;
}

// archiveName is what a failure reports, and also the file that the stored name is compared with
// on disk.
kesto::StoredName readFromBytes(const Bytes& b, const std::string& archiveName = "arc.kst") {
  kesto::ByteReader r(b.data(), b.size(), archiveName);
  return kesto::readname(r);
}

// The search covers the whole string, folders included: in "dir.d/file" the first dot is in the
// folder, which leaves "d/file". A name without a dot and one that ends at its first dot both give
// an empty text.
TEST(Extension, TakesAllTextAfterTheFirstDot) {
  struct Case {
    const char* name;
    const char* extension;
  };
  const Case kCases[] = {
      {"data", ""},
      {"data.tar", "tar"},
      {"archive.tar.gz", "tar.gz"},
      {"./file.txt", "/file.txt"},  // the first dot is the leading one
      {"dir.d/file", "d/file"},
      {"trailing.", ""},
      {"a.b.txt", "b.txt"},
      {"", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(kesto::extensionOf(c.name), c.extension);
  }
}

TEST(Writename, WritesLengthByteThenNameAndReturnsExtension) {
  std::vector<uint8_t> sink;
  std::string ext;
  {
    kesto::ByteWriter w(&sink);
    ext = kesto::writename(w, "dir/in.tar.gz");
    w.finish();
  }
  EXPECT_EQ(sink, record("dir/in.tar.gz"));
  EXPECT_EQ(ext, "tar.gz");
}

// 255 is the largest value the length byte can hold, which makes the longest record 256 bytes.
TEST(Writename, LongestNameFitsAndOneMoreIsRefused) {
  std::string longest(255, 'n');
  EXPECT_NO_THROW(kesto::checkNameFits(longest));
  std::vector<uint8_t> sink;
  {
    kesto::ByteWriter w(&sink);
    kesto::writename(w, longest);
    w.finish();
  }
  ASSERT_EQ(sink.size(), 256u);
  EXPECT_EQ(sink[0], 255);

  std::string tooLong(256, 'n');
  try {
    kesto::checkNameFits(tooLong);
    // Without this line a call that throws nothing would pass the test.
    FAIL() << "a 256-byte name was accepted";
  } catch (const Failure& f) {
    EXPECT_EQ(f.kind, Failure::Kind::kRefused);
    EXPECT_EQ(f.name, tooLong);
  }
}

// Only leading slashes are dropped for the path. The extension follows the first-dot rule even for
// odd names: "..a" has its first dot at index 0, which leaves ".a".
TEST(Readname, MakesTheStoredNameRelativeAndKeepsItAsStored) {
  ScratchDir dir;  // the check against the archive looks the name up here
  InFolder here(dir.path());
  struct Case {
    const char* stored;
    const char* path;
    const char* extension;
  };
  const Case kCases[] = {
      {"in", "in", ""},
      {"/tmp/x", "tmp/x", ""},
      {"///etc/x.conf", "etc/x.conf", "conf"},
      {"/x.tar.gz", "x.tar.gz", "tar.gz"},
      {"./file.txt", "./file.txt", "/file.txt"},
      {"..a", "..a", ".a"},            // not a ".." component
      {"a..b/c...", "a..b/c...", ".b/c..."},
      {"dir/", "dir/", ""},            // creating it fails later with the system error
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.stored);
    kesto::StoredName sn = readFromBytes(record(c.stored));
    EXPECT_EQ(sn.stored, c.stored);
    EXPECT_EQ(sn.path, c.path);
    EXPECT_EQ(sn.extension, c.extension);
    EXPECT_EQ(kesto::nameLine(sn), std::string("name=") + c.stored + " \n");
  }
}

// Reading one byte too many or too few would shift whatever is stored behind the name.
TEST(Readname, ConsumesExactlyTheRecord) {
  ScratchDir dir;  // the check against the archive looks the name up here
  InFolder here(dir.path());
  Bytes b = record("in.txt");
  b.push_back(9);  // the type byte that follows
  kesto::ByteReader r(b.data(), b.size(), "arc");
  EXPECT_EQ(kesto::readname(r).stored, "in.txt");
  EXPECT_EQ(r.get(), 9);
}

// The parent check has to hold after leading slashes are gone, as "/../etc/passwd" shows, and "//"
// is empty by then. The NUL case passes its length of 3, since a plain literal would end at the
// NUL. {5, 'a', 'b'} promises five bytes and holds two. The failure names the archive, not the
// stored name.
TEST(Readname, UnsafeOrTruncatedNamesAreDamagedArchives) {
  struct Case {
    const char* why;
    Bytes bytes;
  };
  const Case kCases[] = {
      {"empty", record("")},
      {"only slashes", record("//")},
      {"parent", record("../x")},
      {"parent inside", record("a/../b")},
      {"parent at end", record("a/..")},
      {"parent alone", record("..")},
      {"absolute parent", record("/../etc/passwd")},
      {"embedded NUL", record(std::string("a\0b", 3))},
      {"ends early", Bytes{5, 'a', 'b'}},
      {"no length byte", Bytes{}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    try {
      readFromBytes(c.bytes, "arc.kst");
      ADD_FAILURE() << "accepted";
    } catch (const Failure& f) {
      EXPECT_EQ(f.kind, Failure::Kind::kDamaged);
      EXPECT_EQ(f.name, "arc.kst");
    }
  }
}

// Read unchecked (a restore to a name the user gives, a report), the same records come back as
// stored, with the reason a checked read would give.
TEST(Readname, UncheckedKeepsWhatACheckedReadRefusesAndSaysWhy) {
  struct Case {
    // A std::string, unlike a char pointer, keeps the bytes after a NUL in the comparison.
    std::string stored;
    std::string path;
    const char* problem;  // "" when a checked read takes it
  };
  const Case kCases[] = {
      {"../x", "../x", "the stored name leaves the current folder"},
      {"//", "", "the stored name is empty"},
      {std::string("a\0b", 3), std::string("a\0b", 3), "the stored name holds a NUL byte"},
      {"/dir/in.txt", "dir/in.txt", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.problem);
    const Bytes b = record(c.stored);
    kesto::ByteReader r(b.data(), b.size(), "arc.kst");
    const kesto::StoredName sn = kesto::readname(r, kesto::NameCheck::kUnchecked);
    EXPECT_EQ(sn.stored, c.stored);
    EXPECT_EQ(sn.path, c.path);
    // The record is consumed whole even when its name has a problem, so a caller can go on to what
    // follows.
    EXPECT_TRUE(r.atEnd());
    EXPECT_EQ(kesto::storedNameProblem(c.stored), c.problem);
  }
}

// The comparison is by file, not by spelling: "hard" and "soft" are other names of the same file,
// and "/arc" turns into "arc" once its slash is dropped.
TEST(Readname, RefusesANameThatIsTheArchiveBeingRead) {
  ScratchDir dir;
  InFolder here(dir.path());
  // Written first only so that link() has a file to point to; the loop replaces the contents.
  kesto::test::writeFile("arc", record("arc"));
  ASSERT_EQ(link("arc", "hard"), 0);
  ASSERT_EQ(symlink("arc", "soft"), 0);
  const char* kNames[] = {"arc", "/arc", "hard", "soft", "./arc"};
  for (const char* name : kNames) {
    SCOPED_TRACE(name);
    // This has to rewrite the file in place, or "hard" would stop naming the archive.
    kesto::test::writeFile("arc", record(name));
    Bytes before = kesto::test::readFile("arc");
    try {
      kesto::ByteReader r = kesto::ByteReader::openFile("arc");
      kesto::readname(r);
      ADD_FAILURE() << "accepted";
    } catch (const Failure& f) {
      EXPECT_EQ(f.kind, Failure::Kind::kRefused);
    }
    EXPECT_EQ(kesto::test::readFile("arc"), before);
  }
  // The same check works for an archive held in memory under its file name.
  Bytes b = record("hard");
  // The bytes come from memory, but "arc" is still looked up in the current folder, where "hard"
  // links to it.
  kesto::ByteReader r(b.data(), b.size(), "arc");
  EXPECT_THROW(kesto::readname(r), Failure);
}

TEST(CreateStoredOutput, CreatesRelativeToTheCurrentFolder) {
  ScratchDir dir;
  InFolder here(dir.path());
  ASSERT_EQ(mkdir("sub", 0755), 0);
  kesto::StoredName sn = readFromBytes(record("/sub/out.txt"));
  {
    kesto::ByteWriter w = kesto::createStoredOutput(sn);
    w.put('x');
    w.finish();
  }
  EXPECT_EQ(kesto::test::readFile(dir.file("sub/out.txt")), Bytes{'x'});
}

TEST(CreateStoredOutput, MakesTheMissingFoldersAndUsesExistingOnes) {
  ScratchDir dir;
  InFolder here(dir.path());
  ASSERT_EQ(mkdir("have", 0700), 0);
  kesto::StoredName sn = readFromBytes(record("have/sub/dir/out.txt"));
  {
    kesto::ByteWriter w = kesto::createStoredOutput(sn);
    w.put('x');
    w.finish();
  }
  EXPECT_EQ(kesto::test::readFile(dir.file("have/sub/dir/out.txt")), Bytes{'x'});
  struct stat st;
  ASSERT_EQ(stat("have", &st), 0);
  // The mask drops the file type bits and leaves the permissions.
  EXPECT_EQ(st.st_mode & 0777, 0700u);  // used as it is
}

TEST(CreateStoredOutput, FoldersMadeForAnOutputThatFailsAreRemoved) {
  ScratchDir dir;
  InFolder here(dir.path());
  kesto::StoredName sn = readFromBytes(record("new/sub/out.txt"));
  {
    kesto::ByteWriter w = kesto::createStoredOutput(sn);
    w.put('x');
    w.discard();
  }
  struct stat st;
  // With "new" gone, "sub" and the file below it are gone too.
  EXPECT_NE(stat("new", &st), 0);
}

// "file" is a regular file, so it can't serve as the folder of "out", and the platform answers
// ENOTDIR.
TEST(CreateStoredOutput, ReportsTheSystemErrorForTheName) {
  ScratchDir dir;
  InFolder here(dir.path());
  kesto::test::writeFile(dir.file("file"), Bytes{'y'});
  kesto::StoredName sn = readFromBytes(record("file/out"));
  try {
    kesto::createStoredOutput(sn);
    FAIL() << "created";
  } catch (const Failure& f) {
    EXPECT_EQ(f.kind, Failure::Kind::kSystem);
    EXPECT_EQ(f.name, "file/out");
    EXPECT_EQ(f.err, ENOTDIR);
  }
}

// No link is followed while a stored name is written: a link in its place is replaced by the
// file, and a name through a linked folder (at any depth) is refused before anything is made.
TEST(CreateStoredOutput, NeverFollowsASymbolicLink) {
  ScratchDir dir, elsewhere;
  InFolder here(dir.path());
  kesto::test::writeFile(elsewhere.file("t4"), Bytes{'o', 'l', 'd'});
  ASSERT_EQ(mkdir(elsewhere.file("dir").c_str(), 0755), 0);
  ASSERT_EQ(symlink(elsewhere.file("t4").c_str(), "s.txt"), 0);
  {
    // The StoredName is a temporary that ends with this statement, so the writer can't depend on
    // it afterwards.
    kesto::ByteWriter w = kesto::createStoredOutput(readFromBytes(record("s.txt")));
    w.put('x');
    w.finish();
  }
  struct stat st;
  // lstat looks at the entry itself; stat would follow a link and report a regular file either
  // way.
  ASSERT_EQ(lstat("s.txt", &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(kesto::test::readFile(dir.file("s.txt")), Bytes{'x'});
  EXPECT_EQ(kesto::test::readFile(elsewhere.file("t4")), (Bytes{'o', 'l', 'd'}));

  ASSERT_EQ(mkdir("real", 0755), 0);
  ASSERT_EQ(symlink(elsewhere.file("dir").c_str(), "real/link"), 0);
  // The link is the direct parent, then lies above a folder that doesn't exist yet, then hides
  // behind "./" and a doubled slash.
  for (const std::string name : {"real/link/f.txt", "real/link/new/f.txt", "./real//link/f.txt"}) {
    SCOPED_TRACE(name);
    try {
      kesto::createStoredOutput(readFromBytes(record(name)));
      FAIL() << "created";
    } catch (const Failure& f) {
      EXPECT_EQ(f.kind, Failure::Kind::kRefused);
      EXPECT_EQ(f.name, name);
      EXPECT_NE(f.text.find("symbolic link"), std::string::npos) << f.text;
    }
    EXPECT_TRUE(kesto::test::fileExists(elsewhere.file("dir")));
    EXPECT_FALSE(kesto::test::fileExists(elsewhere.file("dir/f.txt")));
    // A folder here would mean that creation had begun before the link was noticed.
    EXPECT_FALSE(kesto::test::fileExists(elsewhere.file("dir/new")));
  }
}

TEST(NameRecord, WrittenNameReadsBack) {
  ScratchDir dir;  // the check against the archive looks the name up here
  InFolder here(dir.path());
  std::vector<uint8_t> sink;
  {
    kesto::ByteWriter w(&sink);
    kesto::writename(w, "book1.txt");
    w.finish();
  }
  kesto::StoredName sn = readFromBytes(sink);
  EXPECT_EQ(sn.stored, "book1.txt");
  EXPECT_EQ(sn.extension, "txt");
}

}  // namespace
