// The progress meter of every release, and the console lines it prints.
//
// The coding loops call check(where, emitted) after each byte or unit (or at(pos, emitted),
// which adds the bytes of the finished blocks): when `where` passes step × lines, one report is
// made. Only the comparison is inline; the report is a cold call, so the loops pay one compare
// per unit. What a report prints is a release's ProgressPolicy: the divisor of each direction,
// '>' marks or lines, their formats and their stream.
//
// The loops are written against the meter's type (Progress or FineProgress), so that a program's
// loops compile to exactly the above and only the front end's meter pays for more:
//   if constexpr (Meter::kFine)      a unit longer than kPiece (a match) is worked through in
//                                    pieces of kPiece with a check after each; a program's loop
//                                    does the unit whole as before. Written out in the loop: a
//                                    lambda there, even one inlined and called once, cost 1.0's
//                                    loop 5 instructions a byte
//   restoreBlock(block, n, base, calls, out, decode)
//                                    decode() fills a block, which goes to `out` after the call
//                                    transform's inverse (calls); FineProgress writes its bytes
//                                    while decode() runs, as soon as they are final
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <limits>

#include "core/e8e9.h"

namespace kesto {

class ByteWriter;
class BlockStream;

// The whole block once decoded: the inverse transform when `calls`, then the write.
void writeBlock(uint8_t* block, uint32_t n, bool calls, ByteWriter& out);

struct Progress {
  using Report = void (*)(void* ctx, uint64_t where, uint64_t emitted);
  static constexpr bool kFine = false;  // whether the loops check inside a long unit

  uint64_t step = 0;
  uint64_t count = 0;    // reports so far, times stride
  uint64_t stride = 1;   // what a report adds to count
  uint64_t scanned = 0;  // bytes of the blocks already finished (for at())
  Report report = nullptr;
  void* ctx = nullptr;

  // A meter that never reports (in-memory runs).
  static Progress quiet() {
    Progress p;
    p.next_ = std::numeric_limits<uint64_t>::max();
    return p;
  }

  // where: the position checked; emitted: coder bytes so far.
  void check(uint64_t where, uint64_t emitted) {
    if (where > next_) fire(where, emitted);
  }
  void at(uint32_t pos, uint64_t emitted) { check(scanned + pos, emitted); }

  template <class Decode>
  void restoreBlock(uint8_t* block, uint32_t n, uint64_t base, bool calls, ByteWriter& out,
                    Decode&& decode) {
    (void)base;
    decode();
    writeBlock(block, n, calls, out);
  }

 private:
  [[gnu::noinline, gnu::cold]] void fire(uint64_t where, uint64_t emitted) {
    count += stride;
    next_ = step * count;
    if (report != nullptr) report(ctx, where, emitted);
  }

  uint64_t next_ = 0;  // step × count
};

// A block of a restore written out while it is decoded: advance(where) says that the bytes
// before file position `where` are decoded, and writes those that are final. Without the call
// transform that is all of them; with it, the decoder still reads the coded bytes, so they are
// restored into a buffer of this stream's (E8E9Inverse), up to four bytes held back.
class BlockStream {
 public:
  BlockStream(const uint8_t* block, uint32_t n, uint64_t base, bool calls, ByteWriter& out)
      : block_(block), n_(n), base_(base), calls_(calls), inverse_(block, n), out_(out) {}
  void advance(uint64_t where);
  // The block is whole: the rest of it.
  void finish();

 private:
  void writeUpTo(size_t decoded);

  const uint8_t* block_;
  uint32_t n_;
  uint64_t base_;  // file position of block_[0]
  bool calls_;
  E8E9Inverse inverse_;
  ByteWriter& out_;
  size_t written_ = 0;  // without the transform
};

// The meter of a front end's run (compressStream, restoreStream): reports to `outer` when the
// position passes its steps, as the release's meter would, and besides is checked inside a long
// unit every kPiece bytes (a bar moves on through a long match) and hands the
// position to the block being restored every kPiece bytes or outer step, whichever is smaller
// (a restore to a pipe streams).
class FineProgress : public Progress {
 public:
  static constexpr bool kFine = true;
  static constexpr uint32_t kPiece = 1u << 14;

  // outer: null reports nothing.
  explicit FineProgress(const Progress* outer);
  FineProgress(const FineProgress&) = delete;
  FineProgress& operator=(const FineProgress&) = delete;

  template <class Decode>
  void restoreBlock(uint8_t* block, uint32_t n, uint64_t base, bool calls, ByteWriter& out,
                    Decode&& decode) {
    BlockStream stream(block, n, base, calls, out);
    struct Attached {
      BlockStream*& to;
      ~Attached() { to = nullptr; }  // also when decode() throws
    } attached{stream_ = &stream};
    decode();
    stream.finish();
  }

 private:
  static void relay(void* self, uint64_t where, uint64_t emitted);
  Progress outer_;
  BlockStream* stream_ = nullptr;
};

// What a progress line prints, in the order of its format's conversions. The 32-bit forms print
// the counters as "%d" of their low 32 bits; the 64-bit ones at full width.
enum class ProgressLine {
  kMark,          // '>' (no format)
  kNamesBytes,    // in name, where, out name, emitted, ratio        (32-bit)
  kNamesTotal,    // in name, where, out name, filesize              (32-bit)
  kNamesWhere,    // in name, out name, where, filesize              (32-bit)
  kNameBytes,     // in name, where, emitted, ratio                  (32-bit)
  kSpeed,         // progress name, where, emitted, speed, ratio     (32-bit)
  kSpeed64,       // progress name, where, emitted, speed, ratio     (64-bit)
  kNamesWhere64,  // in name, out name, where, filesize              (64-bit)
};

// A release's progress output in one direction.
struct ProgressForm {
  uint32_t divisor;  // step = filesize / divisor
  ProgressLine line;
  const char* format;
  bool toStderr;
  uint32_t stride = 1;  // a report advances the meter by this many steps
};

struct ProgressPolicy {
  ProgressForm pack, unpack;
};

// The values a line may print; `seconds` gives the elapsed seconds of a speed.
struct ProgressContext {
  ProgressLine line;
  const char* format;
  FILE* stream;
  const char* inName;
  const char* outName;
  const char* progressName;
  uint64_t filesize;
  int64_t startMs;
  double (*seconds)(int64_t elapsedMs);
};

// The report of a ProgressContext: one line or mark, flushed.
void printProgress(void* ctx, uint64_t where, uint64_t emitted);

}  // namespace kesto
