// Buffered byte streams for archives and data files.
//
// ByteReader reads a file or a memory buffer. get() is the coder's and the header reader's byte
// source: a byte wanted past the end means the archive is damaged, and the refill throws that
// (a well-formed archive never needs a byte beyond its last one). read() is the data path for
// compression: it returns what it could read.
//
// ByteWriter writes a file or a memory buffer. The first failed write throws the system failure
// for the output, which is then discarded; finish() flushes and closes and must succeed before a
// run reports success. A regular file (or a new name) is written into a temporary file beside it
// (".NAME.kesto-XXXXXX", mode 0600, locked by its writer), which finish() gives its final mode
// and renames onto the name only once every byte is out; discard(), or a SIGINT, SIGTERM, SIGHUP
// or SIGPIPE on the way, removes the temporary, so a file already under the name is never
// touched by a run that does not succeed. A temporary whose writer is gone (killed outright) is
// removed by the next run onto the same name. SIGXFSZ is ignored, so a file size limit is an
// ordinary write error. A device, pipe or anything else is written directly and never removed.
// An output that is the standard output's or error's own file or pipe, or a terminal, is refused
// before anything is written: the console texts would be mixed into it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kesto {

class ByteReader {
 public:
  // Opens a regular file for reading; throws a system failure naming it, or a refusal for
  // anything else (a pipe or a device cannot be measured up front).
  static ByteReader openFile(const std::string& name);
  // Reads from memory that outlives the reader; `name` is used in damage reports.
  ByteReader(const uint8_t* data, size_t size, std::string name);
  ByteReader(ByteReader&&) noexcept;
  ByteReader& operator=(ByteReader&&) noexcept;
  ~ByteReader();

  // Next byte 0..255; past the end, throws a damaged-archive failure.
  int get() {
    if (cur_ == end_) refillOrFail();
    return *cur_++;
  }
  // Reads up to n bytes; returns how many were read (fewer only at the end; a read error throws).
  size_t read(uint8_t* dst, size_t n);
  // True when every byte has been consumed.
  bool atEnd();
  // Bytes consumed so far.
  uint64_t position() const { return consumed_ + static_cast<uint64_t>(cur_ - buf_); }
  // Length of the whole file or buffer (for a file, measured when opened).
  uint64_t size() const { return size_; }
  const std::string& name() const { return name_; }
  int fd() const { return fd_; }

 private:
  ByteReader() = default;
  bool refill();
  [[gnu::noinline, gnu::cold]] void refillOrFail();

  const uint8_t* cur_ = nullptr;
  const uint8_t* end_ = nullptr;
  const uint8_t* buf_ = nullptr;  // start of the current window
  uint64_t consumed_ = 0;         // bytes before buf_
  uint64_t size_ = 0;
  int fd_ = -1;                   // -1: memory
  std::unique_ptr<uint8_t[]> storage_;
  std::string name_;
};

// Where a ByteWriter built on it hands its bytes, a buffer at a time: an output that is only
// hashed or compared (trial restores, verification). take() may throw a Failure.
class ByteSink {
 public:
  virtual void take(const uint8_t* data, size_t n) = 0;

 protected:
  ~ByteSink() = default;
};

class ByteWriter {
 public:
  // kTyped: a name the user gave, which may go through symbolic links; a link in its place
  // stands for the file it points to. kStored: an archive's stored name, walked from the current
  // folder without following any link; its missing folders are made (removed again by discard()
  // or a signal while they are still empty), a name through a linked folder is refused, and a
  // link in its place is replaced by the file itself. kLastPart: a folder the user gave (links
  // followed, as kTyped) and a last part read from an archive, whose link is replaced as kStored
  // replaces it.
  enum class Folders { kTyped, kStored, kLastPart };
  // Opens the output `name` as described above; throws a system failure naming it.
  static ByteWriter createFile(const std::string& name, Folders folders = Folders::kTyped);
  // Appends to a vector that outlives the writer.
  explicit ByteWriter(std::vector<uint8_t>* sink, std::string name = "(memory)");
  // Hands the bytes to `sink`, which outlives the writer.
  ByteWriter(ByteSink* sink, std::string name);
  // Writes to the standard output, directly (it is never removed); refused when it is a
  // terminal unless kAllowed (restored data may be shown, as zcat shows it).
  enum class Terminal { kRefused, kAllowed };
  static ByteWriter toStandardOutput(Terminal terminal = Terminal::kRefused);
  ByteWriter(ByteWriter&&) noexcept;
  ByteWriter& operator=(ByteWriter&&) noexcept;
  ~ByteWriter();

  void put(int byte) {
    if (cur_ == end_) drain();
    *cur_++ = static_cast<uint8_t>(byte);
  }
  void write(const uint8_t* src, size_t n);
  void putLE(uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) put(static_cast<int>((value >> (8 * i)) & 0xFF));
  }
  // Bytes written so far, buffered or not.
  uint64_t position() const { return written_ + static_cast<uint64_t>(cur_ - buf_); }
  // The finished output takes the permission bits and the access and modification times of the
  // regular file open as `fd` (the input of a compression, the archive of a restore). Without
  // it, a replaced file keeps its mode and a new one gets 0666 less the umask. Only an output
  // written through a temporary is given them.
  void takeAttributesOf(int fd);
  // Bytes handed on from the buffer (to a pipe they cannot be taken back).
  uint64_t handedOn() const { return written_; }
  // Flushes and closes; throws a system failure naming the output if any write failed.
  void finish();
  // The same, with `check` run on the complete output before it is renamed onto its name; it is
  // given the file written (empty when the output is not a regular file that can be read back).
  // A check that throws discards the output, so an existing file under the name stays.
  void finish(const std::function<void(const std::string& written)>& check);
  // Closes and removes what this run created: the temporary (the target stays as it was), a
  // regular file written directly, the folders made for it.
  void discard() noexcept;
  const std::string& name() const { return name_; }

 private:
  // What the finished output is given (see takeAttributesOf).
  struct Attributes {
    bool fromSource = false;
    uint32_t mode = 0;  // permission bits
    uint32_t group = 0;
    int64_t times[4] = {};  // access, modification: seconds and nanoseconds
  };
  ByteWriter() = default;
  [[gnu::noinline]] void drain();
  void openTyped();
  void openStored(bool typedFolder);
  void openTarget(bool followLinks);
  void openDirect(int dir, const std::string& name, int flags);
  void openTemporary();
  void applyAttributes();
  int dirFd() const;

  uint8_t* cur_ = nullptr;
  uint8_t* end_ = nullptr;
  uint8_t* buf_ = nullptr;
  uint64_t written_ = 0;
  int fd_ = -1;
  int lockFd_ = -1;  // keeps the temporary's lock once fd_ is closed, until the rename
  bool removable_ = false;
  uint64_t dev_ = 0, ino_ = 0;  // identity of the created file, checked before removal
  std::vector<uint8_t>* sink_ = nullptr;
  ByteSink* byteSink_ = nullptr;
  std::unique_ptr<uint8_t[]> storage_;
  std::string name_;
  std::vector<int> folders_;  // descriptors of the folders walked to the output, its own last
  std::string folderPath_;    // the output's folder as a path ("" or ending in '/')
  std::string base_;          // the output's name in its folder: what the temporary becomes
  std::string tempBase_;      // the temporary's name there; empty when writing directly
  std::vector<std::pair<int, std::string>> madeFolders_;  // parent descriptor and name, in order
  Attributes attributes_;
  int slot_ = 0;  // which writer the signal handler's record belongs to
};

// The output of a compression: created or truncated, after refusing the input file itself.
ByteWriter createOutputFor(const ByteReader& input, const std::string& outName);
// The output of a restore: created or truncated, after refusing the archive being read.
// kLastPart when the last part of `outName` was read from the archive.
ByteWriter createRestoreOutput(const ByteReader& archive, const std::string& outName,
                               ByteWriter::Folders folders = ByteWriter::Folders::kTyped);
// Refuses an input whose length does not fit a 32-bit size field.
void refuseOver32Bits(const ByteReader& input);
// Reads exactly n bytes of an input that was measured beforehand; an input that yields fewer
// (it shrank while being read) stops the run with the system error report for it.
void readMeasured(ByteReader& input, uint8_t* dst, size_t n);

// Ignores SIGXFSZ, so that writing past a file size limit fails as a write ("File too large")
// instead of killing the run without a word. Every file output does it; a writer outside
// ByteWriter calls it first.
void ignoreFileSizeSignal();

// True when both names exist and are the same file (same device and inode).
bool sameFile(const std::string& a, const std::string& b);
// True when `name` exists and is the file open as `fd`.
bool sameFile(const std::string& name, int fd);

// Reads a whole archive or block helper: little-endian field of `bytes` bytes.
inline uint64_t getLE(ByteReader& in, int bytes) {
  uint64_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= static_cast<uint64_t>(in.get()) << (8 * i);
  return v;
}

}  // namespace kesto
