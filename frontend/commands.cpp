#include "frontend/commands.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>

#include "core/byte_io.h"
#include "core/child_guard.h"
#include "core/console.h"
#include "core/failure.h"
#include "core/name_record.h"
#include "core/progress.h"
#include "frontend/identify.h"
#include "frontend/options.h"
#include "frontend/restore_name.h"
#include "frontend/progress_bar.h"

namespace kesto::frontend {

namespace {

constexpr const char* kStdinName = "(standard input)";

// The names messages use: a spooled standard input is shown as such.
std::string gSpoolPath;
// The emptiness test keeps an empty name from matching before anything has been spooled.
std::string shown(const std::string& name) {
  return !gSpoolPath.empty() && name == gSpoolPath ? kStdinName : name;
}

// A message names files, some of them stored names of a crafted archive: its control bytes are
// escaped.
void say(const std::string& line) {
  std::fflush(stdout);
  std::fprintf(stderr, "kesto: %s\n", escapedText(line).c_str());
}

void reportOf(const Failure& f) {
  switch (f.kind) {
    case Failure::Kind::kSystem:
      say(shown(f.name) + ": " + std::strerror(f.err));
      break;
    case Failure::Kind::kDamaged:
      say(shown(f.name) + ": damaged archive (" + f.text + ")");
      break;
    case Failure::Kind::kNoMemory:
      say("not enough memory (No Memory!)");
      break;
    case Failure::Kind::kRefused:
      say(shown(f.name) + ": " + f.text);
      break;
    case Failure::Kind::kUsage:
      say(f.name + ": settings refused by the program" + (f.text.empty() ? "" : ": " + f.text));
      break;
    // Prints nothing: infoOne ends this way after its verdict is already out, and only the status
    // 1 is still needed.
    case Failure::Kind::kQuiet:
      break;
  }
}

// Runs one file's job: failures become their message and status 1; the output the job opened
// is discarded.
template <class Fn>
int guarded(std::optional<ByteWriter>& out, Fn&& fn) {
  // The two levels are needed because a handler cannot catch what a sibling handler of the same
  // try throws. The inner one turns bad_alloc into a Failure, which the outer one then reports
  // like the others.
  try {
    try {
      return fn();
    } catch (const std::bad_alloc&) {
      failNoMemory();
    }
  } catch (const Failure& f) {
    // The writer is empty when the failure came before the output was opened.
    if (out) out->discard();
    reportOf(f);
    return 1;
  }
}

std::string label(const ReleaseRow& r) {
  return std::string(r.release) + " (" + std::string(r.program) + ")";
}

// Uses lstat, so a symbolic link counts as existing even when its target does not.
bool exists(const std::string& name) {
  struct stat st;
  return ::lstat(name.c_str(), &st) == 0;
}

// An existing output is replaced only with -f; a device or a pipe (-o /dev/null) is written as
// it is.
void refuseExisting(const std::string& name, const Job& job) {
  if (job.force) return;
  struct stat st;
  // stat follows links, so a link to a device passes as a device, while a link to a regular file
  // or a directory is refused.
  const bool target = ::stat(name.c_str(), &st) == 0;
  // A dangling symbolic link is a name in use too.
  if (target ? S_ISREG(st.st_mode) || S_ISDIR(st.st_mode) : exists(name))
    failRefused(name, "already exists; use -f to replace it");
}

// Refused before any work rather than after it.
void refuseTerminalStdout(bool toStdout) {
  if (toStdout && ::isatty(STDOUT_FILENO))
    failRefused("(standard output)", "is a terminal; redirect it, or name a file");
}

// Standard input copied into an unnamed temporary file: the formats store the size first.
ByteReader spoolStdin() {
  const char* dir = std::getenv("TMPDIR");
  std::string pattern = std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") +
                        "/kesto-stdin-XXXXXX";
  ignoreFileSizeSignal();
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) failSystem(pattern, errno);
  ::unlink(pattern.c_str());
  uint8_t buf[1 << 16];
  for (;;) {
    const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) failSystem(kStdinName, errno);
    if (n == 0) break;
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::write(fd, buf + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) failSystem(pattern, errno);
      done += w;
    }
  }
  gSpoolPath = "/proc/self/fd/" + std::to_string(fd);
  ByteReader in = ByteReader::openFile(gSpoolPath);
  return in;
}

// Compares a restore with the original file, a buffer at a time.
class CompareSink final : public ByteSink {
 public:
  CompareSink(const std::string& original, std::string archiveName)
      : in_(ByteReader::openFile(original)), archive_(std::move(archiveName)) {}
  void take(const uint8_t* data, size_t n) override {
    // Walks through the restored data in pieces of at most 65536 bytes, reading the same amount
    // from the original. A short read means the original ended first, which counts as a
    // difference. at_ advances only after a piece matches, so the message gives the start of the
    // failing piece: if 100000 bytes arrive in the first call and byte 70000 differs, it says
    // 65536.
    while (n > 0) {
      const size_t k = std::min(n, sizeof buf_);
      if (in_.read(buf_, k) != k || std::memcmp(buf_, data, k) != 0) differs();
      data += k;
      n -= k;
      at_ += k;
    }
  }
  // take can only prove that the restore is a beginning of the original; this catches an original
  // that goes on after it.
  void finish() {
    if (!in_.atEnd()) differs();
  }

 private:
  [[noreturn]] void differs() {
    failDamaged(archive_, "verification failed: it does not restore the input (near byte " +
                              std::to_string(at_) + ")");
  }
  ByteReader in_;
  std::string archive_;
  uint8_t buf_[1 << 16];
  uint64_t at_ = 0;
};

std::string candidateList(const std::vector<Candidate*>& fits) {
  std::string list;
  for (const Candidate* c : fits) list += (list.empty() ? "" : ", ") + label(*c->row);
  return list;
}

[[noreturn]] void failNoFit(const std::string& name, std::vector<Candidate>& tried) {
  if (tried.empty())
    failDamaged(name, "no generation's header fits: not a kesto archive, or damaged at its start");
  const Candidate& best = tried.front();
  std::string text = "not whole for any generation; as " + label(*best.row) + ": " + best.reason;
  const std::vector<Candidate*> unsound = judge(tried).unsound;
  if (!unsound.empty())
    text += "; " + candidateList(unsound) + " read it whole only through a header no " +
            "compressor writes";
  failDamaged(name, text);
}

// The candidates of an archive and the one its name (-g, else the suffix) chooses.
struct Reading {
  std::vector<uint8_t> head;  // the archive's first bytes, which the header probes read
  std::vector<Candidate> cands;
  const ReleaseRow* namedRow = nullptr;  // -g, or the generation of the suffix
  Candidate* named = nullptr;            // its candidate, when its header parses
};

Reading candidatesFor(const std::string& path, const std::string& archive, const Job& job) {
  Reading rd;
  rd.head = readHead(path);
  rd.cands = headerCandidates(path, rd.head.data(), rd.head.size());
  rd.namedRow = job.generation != nullptr ? job.generation
                : archive == "-"          ? nullptr
                                          : releaseBySuffix(archive);
  for (Candidate& c : rd.cands)
    if (c.row == rd.namedRow) rd.named = &c;
  return rd;
}

// The damage of an archive whose named generation does not even read its header.
Failure headerNotNamed(const std::string& name, const Reading& rd) {
  return Failure{Failure::Kind::kDamaged, name,
                 "its header is not one " + label(*rd.namedRow) + " writes", 0};
}

// What chose the generation: "-g names", "its suffix names".
std::string namer(const Job& job) {
  return job.generation != nullptr ? "-g names" : "its suffix names";
}

// The damage the named generation found is the answer: its line, then at most a note naming
// the generations that read the bytes whole otherwise (their trials bounded by what the named
// one cost). Never returns.
[[noreturn]] void failAsNamed(const std::string& path, const std::string& name, Reading& rd,
                              const Job& job, const Failure& damage) {
  reportOf(damage);
  std::vector<Candidate*> others;
  for (Candidate& c : rd.cands)
    if (&c != rd.named && c.plausible() && c.trial == Candidate::Trial::kNotRun)
      others.push_back(&c);
  if (!job.quiet && !others.empty()) {
    TrialBatch batch(path, others);
    batch.finish({}, rd.named != nullptr ? rd.named->cpuSeconds : -1);
    std::vector<Candidate*> whole;
    for (Candidate* c : others)
      if (c->whole()) whole.push_back(c);
    if (!whole.empty())
      say(name + ": note: " + candidateList(whole) + " would read these bytes differently, as a " +
          "whole archive; -g " + std::string(whole.front()->row->release) + " takes that reading");
  }
  failQuiet();
}

// Without -g or a suffix, the outcome of the trials when it is not a restore: fails unless
// some reading counts and nothing undecided could change it.
void refuseUnsettled(const std::string& name, std::vector<Candidate>& cands, const Verdict& v) {
  switch (v.kind) {
    case Verdict::Kind::kNone:
      failNoFit(name, cands);
    case Verdict::Kind::kUndecided:
      failRefused(name, "cannot tell which generation made it: the trials as " +
                            candidateList(v.undecided) + " were stopped undecided, costing far " +
                            "more than the others; choose one with -g");
    case Verdict::Kind::kNoMemory:
      failRefused(name, "not enough memory to try it as " + candidateList(v.noMemory) +
                            "; choose one with -g, or free memory");
    case Verdict::Kind::kDifferent:
      failRefused(name, "fits several generations that restore different data: " +
                            candidateList(v.fits) + "; choose one with -g");
    case Verdict::Kind::kOne:
    case Verdict::Kind::kSame:
      break;
  }
}

// The declared size, told up front with -v.
void sayDeclared(const std::string& name, const Candidate& c, const Job& job) {
  if (job.verbose && !job.quiet)
    say(name + ": " + label(*c.row) + " declares " + std::to_string(c.probe.filesize) + " bytes");
}

// A declared size beyond the free space of the output's file system is refused before any
// work, unless -f: a forged size would decode for hours onto a full disk.
void refuseBeyondFreeSpace(const std::string& outName, uint64_t declared, const Job& job) {
  if (job.force) return;
  struct stat st;
  // A device or a pipe (-o /dev/null) takes what comes, whatever the file system holds.
  if (::stat(outName.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return;
  std::string dir = outName;
  do {
    const size_t slash = dir.find_last_of('/');
    dir = slash == std::string::npos ? "." : slash == 0 ? "/" : dir.substr(0, slash);
  } while (dir != "." && dir != "/" && ::stat(dir.c_str(), &st) != 0);
  struct statvfs fs;
  if (::statvfs(dir.c_str(), &fs) != 0) return;
  const uint64_t free = static_cast<uint64_t>(fs.f_bavail) * fs.f_frsize;
  if (declared > free)
    failRefused(outName, "the archive declares " + std::to_string(declared) + " bytes, more than " +
                             "the " + std::to_string(free) + " free on its file system; use -f " +
                             "to restore anyway");
}


}  // namespace

void verifyArchive(const ReleaseRow& row, ByteReader& in, const std::string& original,
                   const std::string& archiveName) {
  // Restores into a CompareSink instead of a file. restoreStream asks for its output through
  // `open`, and the writer made there lives in this frame, so it can still be finished after the
  // stream returns. The stored name is left unchecked because no file is created from it.
  CompareSink sink(original, archiveName);
  std::optional<ByteWriter> out;
  const OpenOutput open = [&](const StoredName*) -> ByteWriter& {
    out.emplace(&sink, "(verify)");
    return *out;
  };
  try {
    row.restoreStream(in, open, nullptr, NameCheck::kUnchecked, Limits{});
  } catch (const Failure& f) {
    // Damage found under the reader's own name is reported again under archiveName, the name the
    // user knows. Other failures, such as a system error, pass through unchanged.
    if (f.kind != Failure::Kind::kDamaged || f.name != in.name()) throw;
    failDamaged(archiveName, "verification failed: " + f.text);
  }
  // The writer is finished before the sink, so that the sink checks for the end of the original
  // only after the last restored bytes have been handed over.
  out->finish();
  sink.finish();
}

int compressOne(const std::string& input, const Job& job) {
  std::optional<ByteWriter> out;
  return guarded(out, [&]() -> int {
    const ReleaseRow& row = *job.generation;
    const bool fromStdin = input == "-";
    const bool toStdout = job.toStdout || fromStdin;
    if (!fromStdin && !job.force) {
      // As gzip and xz: an archive is not compressed again, nor a link followed, unless asked.
      struct stat st;
      if (::lstat(input.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        if (!job.quiet) say(input + ": is a symbolic link; skipped (-f follows it)");
        return 2;
      }
      if (const ReleaseRow* r = releaseBySuffix(input)) {
        if (!job.quiet)
          say(input + ": already has the suffix " + suffixOf(r->program) +
              "; skipped (-f compresses it all the same)");
        return 2;
      }
    }
    refuseTerminalStdout(toStdout);
    ByteReader in = fromStdin ? spoolStdin() : ByteReader::openFile(input);
    // Verification reads the input through the descriptor compressed, whatever happens to its
    // name meanwhile.
    const std::string inPath = fromStdin ? gSpoolPath : "/proc/self/fd/" + std::to_string(in.fd());
    if (row.program == "kesto07b" && job.words.size() > 2 && job.words[2] == "1" &&
        in.size() > row.pool(job.words) && !job.quiet)
      say(shown(input) + ": warning: 0.7b with --limit 1 slows to a crawl once a file fills "
                         "its pool, as this one will (a larger --memory or --limit avoids it)");
    const std::string stored = fromStdin ? "stdin" : input;
    const std::string outName = toStdout ? "(standard output)" : input + suffixOf(row.program);
    const int64_t startMs = clockMs();
    std::vector<uint8_t> copy;  // the archive, when it goes to the standard output verified
    const bool verify = job.verify || job.remove;
    if (!toStdout) {
      refuseExisting(outName, job);
      if (sameFile(outName, in.fd())) failRefused(outName, "is the input file itself");
      out.emplace(ByteWriter::createFile(outName));
      if (!fromStdin) out->takeAttributesOf(in.fd());
    } else if (verify) {
      out.emplace(&copy, "(standard output)");
    } else {
      out.emplace(ByteWriter::toStandardOutput());
    }
    Bar bar;
    const std::optional<Progress> meter = meterFor(job, bar, shown(input), in.size());
    try {
      row.compressStream(in, *out, stored, job.words, meter ? &*meter : nullptr);
    } catch (const Failure& f) {
      bar.clear();
      if (f.kind != Failure::Kind::kUsage) throw;
      std::string words;
      for (const std::string& w : job.words) words += (words.empty() ? "" : " ") + w;
      failRefused(std::string(row.program),
                  "refuses the settings '" + words + "' (see its usage text)");
    }
    bar.clear();
    const uint64_t archiveBytes = out->position();
    if (!toStdout) {
      out->finish([&](const std::string& written) {
        if (job.beforeVerify) job.beforeVerify(written);
        if (!verify) return;
        if (written.empty()) failRefused(outName, "is not a regular file: it cannot be verified");
        ByteReader arc = ByteReader::openFile(written);
        verifyArchive(row, arc, inPath, outName);
      });
    } else if (verify) {
      // The standard output cannot be read back: the archive is checked in memory first.
      out->finish();
      out.reset();
      if (job.beforeVerify) job.beforeVerify(std::string());
      ByteReader arc(copy.data(), copy.size(), "(standard output)");
      verifyArchive(row, arc, inPath, "(standard output)");
      out.emplace(ByteWriter::toStandardOutput());
      out->write(copy.data(), copy.size());
      out->finish();
    } else {
      out->finish();
    }
    if (job.verbose) {
      say(summaryLine(shown(input), in.size(), archiveBytes, in.size(), archiveBytes,
                      clockMs() - startMs) +
          ", " + label(row) + (toStdout ? "" : " (" + outName + ")") +
          (verify ? ", verified" : ""));
    }
    if (job.remove && !fromStdin) {
      // Only the file compressed goes: a name that now leads elsewhere is left alone.
      struct stat was, now;
      if (::fstat(in.fd(), &was) != 0 || ::lstat(input.c_str(), &now) != 0 ||
          was.st_dev != now.st_dev || was.st_ino != now.st_ino) {
        say(input + ": not removed: it is no longer the file compressed");
        return 2;
      }
      if (::unlink(input.c_str()) != 0) {
        say(input + ": not removed: " + std::strerror(errno));
        return 2;
      }
    }
    return 0;
  });
}

namespace {

// The archive's path to read: a spooled copy of the standard input for "-".
std::string archivePath(const std::string& archive) {
  if (archive != "-") return archive;
  (void)spoolStdin();  // its descriptor stays open: the path names it
  return gSpoolPath;
}

std::string describe(const Candidate& c, const uint8_t* head, size_t headSize) {
  const ReleaseRow& r = *c.row;
  std::string text = "  " + std::string(r.release) + " " + std::string(r.program) +
                     ": filesize=" + std::to_string(c.probe.filesize);
  if (const GenerationOptions* g = generationOptions(r.program)) {
    const std::string fields = g->describeFields(head, headSize, r.sizeBytes, c.probe.fieldsEnd);
    if (!fields.empty()) text += " " + fields;
  }
  if (c.probe.hasName) {
    text += " name=\"" + escapedText(c.probe.storedName) + "\"";
    if (!c.probe.nameProblem.empty())
      text += " (refused as a name: " + c.probe.nameProblem + "; restore with -o)";
  }
  if (c.probe.typeCode >= 0) {
    // Type names are printed as the programs print them, some with a leading blank.
    const size_t from = std::min(c.probe.typeName.find_first_not_of(' '), c.probe.typeName.size());
    text += " type=" + std::to_string(c.probe.typeCode);
    // Some profiles print no name (0.8c's default one).
    if (from < c.probe.typeName.size()) text += " (" + c.probe.typeName.substr(from) + ")";
  }
  return text;
}

}  // namespace

int restoreOne(const std::string& archive, const Job& job) {
  std::optional<ByteWriter> out;
  return guarded(out, [&]() -> int {
    // Restored data may go to a terminal, as zcat and xz -dc send it.
    const bool toStdout = job.toStdout || archive == "-";
    const std::string arcPath = archivePath(archive), name = shown(archive);
    Reading rd = candidatesFor(arcPath, archive, job);
    std::vector<Candidate>& cands = rd.cands;

    // Restores with `c` into `out`, unfinished, and records the outcome in `c`; damage throws.
    auto restoreWith = [&](Candidate& c) {
      const ReleaseRow& row = *c.row;
      const RestoreTarget target = restoreTarget(archive, name, job, toStdout, row, c.probe);
      const std::string& outName = target.name;
      const NameCheck check = target.stored ? NameCheck::kSafe : NameCheck::kUnchecked;
      const bool useStored = target.stored;
      sayDeclared(name, c, job);
      if (!toStdout) {
        refuseExisting(outName, job);
        refuseBeyondFreeSpace(outName, c.probe.filesize, job);
      }
      const int64_t startMs = clockMs();
      ByteReader in = ByteReader::openFile(arcPath);
      Bar bar;
      const std::optional<Progress> meter = meterFor(job, bar, name, c.probe.filesize);
      const OpenOutput open = [&](const StoredName* sn) -> ByteWriter& {
        if (toStdout)
          out.emplace(ByteWriter::toStandardOutput(ByteWriter::Terminal::kAllowed));
        else if (useStored && sn != nullptr)
          out.emplace(createStoredOutput(*sn));
        else
          out.emplace(createRestoreOutput(in, outName,
                                          target.storedLastPart ? ByteWriter::Folders::kLastPart
                                                                : ByteWriter::Folders::kTyped));
        if (!toStdout && archive != "-") out->takeAttributesOf(in.fd());
        return *out;
      };
      const double start = processCpuSeconds();
      try {
        try {
          row.restoreStream(in, open, meter ? &*meter : nullptr, check, Limits{});
        } catch (const std::bad_alloc&) {
          failNoMemory();
        }
      } catch (const Failure& f) {
        bar.clear();
        c.cpuSeconds = processCpuSeconds() - start;
        if (f.kind == Failure::Kind::kNoMemory)
          failRefused(name, "not enough memory to restore it as " + label(row));
        if (f.kind == Failure::Kind::kDamaged) {
          c.trial = Candidate::Trial::kDamaged;
          c.reason = f.text;
        }
        throw;
      }
      bar.clear();
      c.cpuSeconds = processCpuSeconds() - start;
      c.trial = Candidate::Trial::kFits;
      if (job.verbose) {
        const uint64_t restored = out->position();
        say(summaryLine(name, in.size(), restored, restored, in.size(), clockMs() - startMs) +
            ", restored as " + label(row) + " to " + outName);
      }
    };

    // Named by -g or the suffix: that generation alone; its damage is the answer.
    if (rd.namedRow != nullptr) {
      if (rd.named == nullptr) failAsNamed(arcPath, name, rd, job, headerNotNamed(name, rd));
      try {
        restoreWith(*rd.named);
      } catch (const Failure& f) {
        if (f.kind != Failure::Kind::kDamaged) throw;
        if (out) out->discard();
        out.reset();
        failAsNamed(arcPath, name, rd, job, Failure{f.kind, name, f.text, 0});
      }
      out->finish();
      return 0;
    }

    if (cands.empty()) failNoFit(name, cands);
    // The best-ranked candidate is restored while the others are tried beside it, when its
    // output can still be dropped: a wrong one usually stops within its first bytes.
    Candidate& first = cands.front();
    if (!toStdout && first.plausible() && cands.size() > 1) {
      std::vector<Candidate*> others;
      for (size_t i = 1; i < cands.size(); ++i) others.push_back(&cands[i]);
      TrialBatch batch(arcPath, others);
      try {
        restoreWith(first);
      } catch (const Failure& f) {
        if (f.kind != Failure::Kind::kDamaged && f.kind != Failure::Kind::kRefused) throw;
        if (out) out->discard();
        out.reset();
        // A refused stored name only counts when this generation is the one that fits.
        if (f.kind == Failure::Kind::kRefused) {
          trialRestore(arcPath, first);
          if (first.fits()) throw;
        }
      }
      batch.finish({&first});
      if (first.fits()) {
        out->finish([&](const std::string& written) {
          bool more = false;
          for (size_t i = 1; i < cands.size(); ++i) more = more || cands[i].whole();
          if (more) {
            // Its digest, to compare with the others'.
            if (written.empty()) {
              Candidate again = first;
              trialRestore(arcPath, again);
              first.digest = again.digest, first.length = again.length;
            } else {
              digestFile(written, first);
            }
          }
          const Verdict v = judge(cands);
          refuseUnsettled(name, cands, v);
          if (v.kind == Verdict::Kind::kSame && !job.quiet)
            say(name + ": fits " + candidateList(v.fits) +
                ", which restore the same data; restored as " + label(*first.row));
        });
        return 0;
      }
    } else {
      tryAll(arcPath, cands);
    }
    const Verdict v = judge(cands);
    refuseUnsettled(name, cands, v);
    Candidate& chosen = *v.fits.front();
    restoreWith(chosen);
    out->finish();
    if (v.kind == Verdict::Kind::kSame && !job.quiet)
      say(name + ": fits " + candidateList(v.fits) + ", which restore the same data; restored as " +
          label(*chosen.row));
    return 0;
  });
}

int testOne(const std::string& archive, const Job& job) {
  std::optional<ByteWriter> out;
  return guarded(out, [&]() -> int {
    const std::string arcPath = archivePath(archive), name = shown(archive);
    Reading rd = candidatesFor(arcPath, archive, job);
    std::string as;
    if (rd.namedRow != nullptr) {
      if (rd.named == nullptr) failAsNamed(arcPath, name, rd, job, headerNotNamed(name, rd));
      Candidate& c = *rd.named;
      sayDeclared(name, c, job);
      trialRestore(arcPath, c);
      if (c.trial == Candidate::Trial::kNoMemory)
        failRefused(name, "not enough memory to try it as " + label(*c.row));
      if (!c.fits())
        failAsNamed(arcPath, name, rd, job, Failure{Failure::Kind::kDamaged, name, c.reason, 0});
      as = label(*c.row);
    } else {
      tryAll(arcPath, rd.cands);
      const Verdict v = judge(rd.cands);
      refuseUnsettled(name, rd.cands, v);
      sayDeclared(name, *v.fits.front(), job);
      as = v.kind == Verdict::Kind::kOne
               ? label(*v.fits.front()->row)
               : "ambiguous: " + candidateList(v.fits) + " restore the same " +
                     std::to_string(v.fits.front()->length) + " bytes";
    }
    if (!job.quiet) std::printf("%s: ok, %s\n", name.c_str(), as.c_str());
    return 0;
  });
}

int infoOne(const std::string& archive, const Job& job) {
  std::optional<ByteWriter> out;
  return guarded(out, [&]() -> int {
    const std::string arcPath = archivePath(archive), name = shown(archive);
    Reading rd = candidatesFor(arcPath, archive, job);
    const std::vector<uint8_t>& head = rd.head;
    std::vector<Candidate>& cands = rd.cands;
    if (job.generation != nullptr) {
      std::vector<Candidate> only;
      for (const Candidate& c : cands)
        if (c.row == job.generation) only.push_back(c);
      cands = only;
      rd.named = cands.empty() ? nullptr : &cands.front();
    }
    tryAll(arcPath, cands);
    const Verdict v = judge(cands);
    std::string verdict;
    if (v.fits.empty())
      verdict = "no generation fits";
    else if (v.fits.size() == 1)
      verdict = label(*v.fits.front()->row);
    else
      verdict = "ambiguous: " + std::to_string(v.fits.size()) + " generations fit" +
                (sameContent(v.fits) ? " (all restore the same " +
                                           std::to_string(v.fits.front()->length) + " bytes)"
                                     : " (restoring different data)");
    // What test and restore go by: the generation -g or the suffix names.
    const bool namedFails = rd.namedRow != nullptr && (rd.named == nullptr || !rd.named->whole());
    if (namedFails) {
      const Candidate* n = rd.named;
      const std::string why = n == nullptr ? "its header is not one it writes"
                              : n->fits()  ? n->probe.nameProblem
                                           : n->reason;
      const bool tried = n != nullptr && (n->trial == Candidate::Trial::kNoMemory ||
                                          n->trial == Candidate::Trial::kUndecided);
      verdict = std::string(tried ? "not decided as " : "damaged as ") + label(*rd.namedRow) +
                ", which " + namer(job) + " (" + why + ")" +
                (v.fits.empty() ? "" : "; whole as " + candidateList(v.fits));
    } else if (rd.namedRow != nullptr && v.kind == Verdict::Kind::kDifferent) {
      verdict += "; " + namer(job) + " " + label(*rd.namedRow);
    }
    if (!v.undecided.empty()) verdict += "; not decided: " + candidateList(v.undecided);
    if (!v.noMemory.empty()) verdict += "; not enough memory to try " + candidateList(v.noMemory);
    std::printf("%s: %s\n", name.c_str(), verdict.c_str());
    for (const Candidate* c : v.fits) std::printf("%s\n", describe(*c, head.data(), head.size()).c_str());
    for (const Candidate* c : v.unsound)
      std::printf("%s (whole only through a header no compressor writes: %s)\n",
                  describe(*c, head.data(), head.size()).c_str(), c->probe.nameProblem.c_str());
    for (const Candidate& c : cands)
      if (c.trial == Candidate::Trial::kUndecided)
        std::printf("  %s %s: not decided (%s)\n", std::string(c.row->release).c_str(),
                    std::string(c.row->program).c_str(), c.reason.c_str());
    if (job.verbose)
      for (const Candidate& c : cands)
        if (c.trial == Candidate::Trial::kDamaged || c.trial == Candidate::Trial::kNoMemory)
          std::printf("  not %s: %s\n", label(*c.row).c_str(), c.reason.c_str());
    std::fflush(stdout);
    if (v.fits.empty() || namedFails) failQuiet();
    return 0;
  });
}

namespace {

// Adds the files under `folder` to `found`, in name order: every regular file when compressing,
// else those with a kesto suffix. Links are not followed.
void walk(const std::string& folder, bool compressing, std::vector<std::string>& found) {
  DIR* d = ::opendir(folder.c_str());
  if (d == nullptr) failSystem(folder, errno);
  std::vector<std::string> names;
  while (const dirent* e = ::readdir(d)) {
    const std::string n = e->d_name;
    if (n != "." && n != "..") names.push_back(n);
  }
  ::closedir(d);
  std::sort(names.begin(), names.end());
  for (const std::string& n : names) {
    const std::string path = folder + (folder.back() == '/' ? "" : "/") + n;
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode))
      walk(path, compressing, found);
    else if (S_ISREG(st.st_mode) && (compressing || releaseBySuffix(path) != nullptr))
      found.push_back(path);
  }
}

}  // namespace

std::vector<std::string> expandFolders(const std::vector<std::string>& names, bool compressing) {
  std::vector<std::string> files;
  for (const std::string& name : names) {
    struct stat st;
    if (name != "-" && ::stat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      try {
        walk(name, compressing, files);
      } catch (const Failure& f) {
        throw OptionError(f.name + ": " + std::strerror(f.err));
      }
    } else {
      files.push_back(name);
    }
  }
  return files;
}

int runJobs(const std::vector<std::string>& files, int jobs,
            const std::function<int(const std::string&)>& job) {
  bool failed = false, warned = false;
  auto note = [&](int status) {
    failed = failed || status == 1;
    warned = warned || status == 2;
  };
  if (jobs <= 1 || files.size() <= 1) {
    for (const std::string& f : files) note(job(f));
  } else {
    size_t next = 0;
    int running = 0;
    while (next < files.size() || running > 0) {
      if (next < files.size() && running < jobs) {
        std::fflush(stdout);
        std::fflush(stderr);
        const pid_t pid = forkTied();
        if (pid < 0) {
          say(std::string("cannot start a job: ") + std::strerror(errno));
          note(1);
          break;
        }
        if (pid == 0) {
          const int status = job(files[next]);
          std::fflush(stdout);
          std::fflush(stderr);
          ::_exit(status);
        }
        ++next;
        ++running;
        continue;
      }
      int st = 0;
      if (::wait(&st) < 0) {
        if (errno == EINTR) continue;
        break;
      }
      --running;
      note(WIFEXITED(st) ? WEXITSTATUS(st) : 1);
    }
  }
  return failed ? 1 : warned ? 2 : 0;
}

}  // namespace kesto::frontend
