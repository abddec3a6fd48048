// The run driver of every release: command line, banner and settings, archive header, the
// engine over the file or its blocks, progress and closing lines, and the in-memory twins of
// both directions (tests, fuzzing, benchmarks, front ends). The accepted command line and the
// four-number parser are in core/run_command.h, the closing line in core/closing_line.h, the
// whole-file engine in core/whole_file_engine.h. A release is a struct R that supplies:
//
//   kName                            the release as its banner prints it ("0.3a", "0.9B")
//   Command line
//     Settings                       the command-line values the header keeps
//     parseArgs(argc, argv)          -> RunCommand<Settings>; throws the usage failure
//   Header (in this order: filesize, fields, NameRecord, type byte)
//     kSizeBytes                     width of the filesize field; 4 refuses inputs of 4 GiB or more
//     writeFields(out, settings)     the fields after filesize
//     readFields(in)                 -> Settings; values no compressor writes are damage
//     kStoresName                    a NameRecord follows and names the restored file; otherwise
//                                    the restore writes to argument outArg
//     kTypeByte                      a type code follows, detected on the first block:
//                                    Profile (with `name`), kProfileTable (core/detect.h: its
//                                    detectf and storedProfile), callTransform(profile);
//                                    optionally storedType(code, extension, archiveName), the
//                                    code a restore applies for a stored one (by default the
//                                    stored code)
//                                    false with kBlockSize > 0: nothing is stored, both sides
//                                    take the profile from the name's extension alone;
//                                    kTypeBeforeBrains chooses it when the NameRecord is written
//                                    rather than at the first block (what the console shows
//                                    when a pool fails)
//     poolBytes(settings)            the pool the header asks for (the in-memory restore's cap)
//     profileOfName(extension)       optional, with kTypeByte false: the profile that the name's
//                                    extension selects, in both directions (nothing stored);
//                                    its `name` is printed unless empty, and the engine is built
//                                    as Engine(settings, profile)
//   Engine (owns models, stage and coder; built once the header is written or read; `progress`
//   below is a template parameter: the program's Progress or the front end's FineProgress)
//     kBlockSize == 0                Engine(settings); encode(in, out, filesize, progress) codes
//                                    the whole file, coder flush included; decode(in, out,
//                                    filesize, progress) restores it and checks the archive's end
//                                    (WholeFileEngine below runs an island's encodeBody and
//                                    decodeBody so)
//     kBlockSize > 0                 the driver cuts the file into blocks of kBlockSize (the first
//                                    block buffer min(kBlockSize, filesize) bytes), detects the
//                                    type on the first, applies the call transform and checks the
//                                    end: Engine(settings), setProfile(profile), encodeBlock(block,
//                                    n, out, progress), flush(out), start(in), decodeBlock(block,
//                                    n, in, progress)
//   Texts and progress
//     kBanner, kBannerBothModes      printed after the arguments are accepted (in both directions,
//                                    or only when compressing)
//     usage()                        the usage text, printed as it stands
//     printSettings(settings)        the settings line(s) of a compression
//     kProgress                      ProgressPolicy (core/progress.h): divisor, line form, format
//                                    and stream of each direction; or progress(settings) when
//                                    the lines depend on the settings
//     kClosing                       ClosingPolicy: the closing line of each direction
//     seconds(elapsedMs)             elapsed seconds as the release computes them
//
// runRelease<R> is a program's whole main. compressInMemory<R> and restoreInMemory<R> run the same
// steps on memory, print nothing and create nothing; compressStream<R> and restoreStream<R> run
// them between streams a front end opens, with its own progress meter; probeHeader<R> reads a
// header only.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/byte_io.h"
#include "core/closing_line.h"
#include "core/console.h"
#include "core/e8e9.h"
#include "core/failure.h"
#include "core/large_area.h"
#include "core/name_record.h"
#include "core/progress.h"
#include "core/run_command.h"
#include "core/run_guard.h"
#include "core/whole_file_engine.h"

namespace kesto {

// Caps of an in-memory restore, in bytes (0: none). A header asking for more is refused as
// damage, so a fuzzer spends its time in the coder and the models.
struct Limits {
  uint64_t maxPool = 0;
  uint64_t maxOutput = 0;
};

// What a header says, read without decoding: whether it parses as this release's (fields in
// range, name and type byte valid) and the filesize it declares (0 when even that is missing).
// The stored name is read as it stands: `nameProblem` says why a restore would refuse it.
struct HeaderProbe {
  bool plausible = false;
  uint64_t filesize = 0;
  size_t fieldsEnd = 0;    // offset just past the fields after filesize
  bool hasName = false;
  std::string storedName;
  std::string nameProblem;
  int typeCode = -1;       // -1: the release stores none
  std::string typeName;
  size_t headerEnd = 0;    // offset of the coded stream
};

// Where a front end's restore writes: called once the NameRecord (null when the release stores
// none) has been read; returns the output.
using OpenOutput = std::function<ByteWriter&(const StoredName*)>;



namespace run {

struct NoProfile {};
template <class R, class = void>
struct ProfileOf {
  using type = NoProfile;
};
template <class R>
struct ProfileOf<R, std::void_t<typename R::Profile>> {
  using type = typename R::Profile;
};
template <class R>
using Profile = typename ProfileOf<R>::type;

template <class R, class = void>
struct HasProgressFor : std::false_type {};
template <class R>
struct HasProgressFor<R, std::void_t<decltype(R::progress(std::declval<typename R::Settings>()))>>
    : std::true_type {};

template <class R>
ProgressPolicy progressPolicy(const typename R::Settings& set) {
  if constexpr (HasProgressFor<R>::value) {
    return R::progress(set);
  } else {
    (void)set;
    return R::kProgress;
  }
}

template <class R, class = void>
struct HasStoredType : std::false_type {};
template <class R>
struct HasStoredType<
    R, std::void_t<decltype(R::storedType(0, std::string_view(), std::declval<std::string>()))>>
    : std::true_type {};

// The type code a restore applies for the stored `code`.
template <class R>
int storedType(int code, std::string_view extension, const std::string& archiveName) {
  if constexpr (HasStoredType<R>::value) {
    return R::storedType(code, extension, archiveName);
  } else {
    (void)extension, (void)archiveName;
    return code;
  }
}

// The names a run prints; null when it prints nothing.
struct Console {
  const char* inName;
  const char* outName;
  const char* progressName;
  int64_t startMs;
};

template <class R, class = void>
struct ProfileByName : std::false_type {};
template <class R>
struct ProfileByName<R, std::void_t<decltype(R::profileOfName(std::string_view{}))>>
    : std::true_type {};

// The meter of one direction: printing through `ctx` on a console, quiet otherwise.
template <class R>
Progress meter(bool packing, const typename R::Settings& set, uint64_t filesize,
               const Console* console, ProgressContext& ctx) {
  if (console == nullptr) return Progress::quiet();
  const ProgressPolicy policy = progressPolicy<R>(set);
  const ProgressForm& f = packing ? policy.pack : policy.unpack;
  ctx = ProgressContext{f.line,          f.format,         f.toStderr ? stderr : stdout,
                        console->inName, console->outName, console->progressName,
                        filesize,        console->startMs, &R::seconds};
  Progress p;
  p.step = filesize / f.divisor;
  p.stride = f.stride;
  p.report = &printProgress;
  p.ctx = &ctx;
  return p;
}

// The meter a run codes with: `custom` when given (a front end's), else the release's console
// one, kept in `own`.
template <class R, class Meter>
Meter& chooseMeter(bool packing, const typename R::Settings& set, uint64_t filesize,
                   const Console* console, ProgressContext& ctx, Meter* custom, Progress& own) {
  if constexpr (std::is_same_v<Meter, Progress>) {
    own = custom != nullptr ? *custom : meter<R>(packing, set, filesize, console, ctx);
    return own;
  } else {
    (void)packing, (void)set, (void)filesize, (void)console, (void)ctx, (void)own;
    return *custom;
  }
}

template <class R>
uint32_t firstBlockSize(uint64_t filesize) {
  return static_cast<uint32_t>(std::min<uint64_t>(R::kBlockSize, filesize));
}

// A profile without a name prints no line.
template <class Profile>
void printName(const Profile& tp) {
  if (tp.name.empty()) return;
  std::printf("%.*s\n", static_cast<int>(tp.name.size()), tp.name.data());
}

// The whole-file engine, with the profile of the name's `ext` where the release has one.
template <class R>
typename R::Engine makeEngine(const typename R::Settings& set, const std::string& ext,
                              const Console* console) {
  if constexpr (ProfileByName<R>::value) {
    const auto& tp = R::profileOfName(ext);
    if (console != nullptr) printName(tp);  // nothing for a nameless profile
    return typename R::Engine(set, tp);
  } else {
    (void)ext, (void)console;
    return typename R::Engine(set);
  }
}

// The profile a release without a type byte takes from the name's extension.
template <class R>
const Profile<R>& namedProfile(std::string_view ext, const std::string& archiveName) {
  return R::kProfileTable.storedProfile(R::kProfileTable.detectf(nullptr, 0, ext), archiveName);
}

template <class R, class = void>
struct TypeBeforeBrains : std::false_type {};
template <class R>
struct TypeBeforeBrains<R, std::void_t<decltype(R::kTypeBeforeBrains)>>
    : std::bool_constant<R::kTypeBeforeBrains> {};

// Everything after the output is created: header, engine, coded stream. `name` is the input
// name the NameRecord stores; `archiveName` names the output in a type-code failure.
// `custom`, when given, is the meter instead of the release's console one: a Progress, or the
// front end's FineProgress, with which the engines check inside long matches and a restore's
// blocks are written as they fill (core/progress.h).
template <class R, class Meter = Progress>
void encode(const typename R::Settings& set, const std::string& name, ByteReader& in,
            ByteWriter& out, const std::string& archiveName, const Console* console,
            Meter* custom = nullptr) {
  const uint64_t filesize = in.size();
  LargeArea buffer;
  if constexpr (R::kBlockSize > 0) buffer = LargeArea(firstBlockSize<R>(filesize));
  out.putLE(filesize, R::kSizeBytes);
  R::writeFields(out, set);
  std::string ext;
  if constexpr (R::kStoresName) ext = writename(out, name);

  const Profile<R>* tp = nullptr;
  if constexpr (TypeBeforeBrains<R>::value) {
    tp = &namedProfile<R>(ext, archiveName);
    if (console != nullptr) printName(*tp);
  }
  ProgressContext ctx{};
  Progress own;
  Meter& progress = chooseMeter<R>(true, set, filesize, console, ctx, custom, own);
  if constexpr (R::kBlockSize == 0) {
    typename R::Engine engine = makeEngine<R>(set, ext, console);
    engine.encode(in, out, filesize, progress);
  } else {
    typename R::Engine engine(set);
    uint8_t* block = buffer.as<uint8_t>();
    uint32_t maxsize = firstBlockSize<R>(filesize);
    bool first = true;
    uint64_t scanned = 0;
    do {
      if (scanned + maxsize > filesize) maxsize = static_cast<uint32_t>(filesize - scanned);
      readMeasured(in, block, maxsize);
      if (first) {
        first = false;
        if constexpr (R::kTypeByte) {
          const int type = R::kProfileTable.detectf(block, maxsize, ext);
          tp = &R::kProfileTable.storedProfile(type, archiveName);
          out.put(type);
        } else if (tp == nullptr) {
          tp = &namedProfile<R>(ext, archiveName);
        }
        if (console != nullptr && !TypeBeforeBrains<R>::value) printName(*tp);
        engine.setProfile(*tp);
      }
      if (R::callTransform(*tp)) e8e9transform(block, maxsize, E8E9::kForward);
      progress.scanned = scanned;
      engine.encodeBlock(block, maxsize, out, progress);
      scanned += maxsize;
    } while (scanned < filesize);
    engine.flush(out);
  }
}

template <class R>
struct Head {
  uint64_t filesize = 0;
  typename R::Settings settings{};
};

template <class R>
Head<R> readHead(ByteReader& in) {
  Head<R> h;
  h.filesize = getLE(in, R::kSizeBytes);
  h.settings = R::readFields(in);
  return h;
}

// The restore after the header fields: the output (created by open(storedName) once the
// NameRecord, if any, is read), the type byte, the engine and the coded stream; `custom` as in
// encode().
template <class R, class Meter = Progress, class Open>
void decode(const Head<R>& h, ByteReader& in, const Console* console, Open&& open,
            Meter* custom = nullptr, NameCheck check = NameCheck::kSafe) {
  LargeArea buffer;
  if constexpr (R::kBlockSize > 0) buffer = LargeArea(firstBlockSize<R>(h.filesize));
  ByteWriter* out = nullptr;
  std::string ext;
  if constexpr (R::kStoresName) {
    const StoredName name = readname(in, check);
    if (console != nullptr) std::fputs(nameLine(name).c_str(), stdout);
    ext = name.extension;
    out = &open(&name);
  } else {
    out = &open(nullptr);
  }
  ProgressContext ctx{};
  Progress own;
  Meter& progress = chooseMeter<R>(false, h.settings, h.filesize, console, ctx, custom, own);
  if constexpr (R::kBlockSize == 0) {
    typename R::Engine engine = makeEngine<R>(h.settings, ext, console);
    engine.decode(in, *out, h.filesize, progress);
  } else {
    const Profile<R>& tp = [&]() -> const Profile<R>& {
      if constexpr (R::kTypeByte) {
        return R::kProfileTable.storedProfile(storedType<R>(in.get(), ext, in.name()), in.name());
      } else {
        return namedProfile<R>(ext, in.name());
      }
    }();
    if (console != nullptr) printName(tp);
    typename R::Engine engine(h.settings);
    engine.setProfile(tp);
    engine.start(in);
    uint8_t* block = buffer.as<uint8_t>();
    uint32_t maxsize = firstBlockSize<R>(h.filesize);
    uint64_t scanned = 0;
    do {
      if (scanned + maxsize > h.filesize) maxsize = static_cast<uint32_t>(h.filesize - scanned);
      progress.scanned = scanned;
      progress.restoreBlock(block, maxsize, scanned, R::callTransform(tp), *out,
                            [&] { engine.decodeBlock(block, maxsize, in, progress); });
      scanned += maxsize;
    } while (scanned < h.filesize);
    if (!in.atEnd()) failDamaged(in.name(), "bytes are left after the end of the data");
  }
}

template <class R>
void compressFile(const RunCommand<typename R::Settings>& cmd, char** argv, int64_t startMs,
                  std::optional<ByteWriter>& out) {
  const std::string inName = argv[cmd.inArg], outName = argv[cmd.outArg];
  R::printSettings(cmd.settings);
  ByteReader in = ByteReader::openFile(inName);
  if constexpr (R::kSizeBytes < 8) refuseOver32Bits(in);
  if constexpr (R::kStoresName) checkNameFits(inName);
  out.emplace(createOutputFor(in, outName));
  out->takeAttributesOf(in.fd());
  const Console console{inName.c_str(), outName.c_str(), argv[cmd.progressArg], startMs};
  encode<R>(cmd.settings, inName, in, *out, outName, &console);
  out->finish();
  printClosing<R>(true, inName.c_str(), in.position(), outName.c_str(), out->position(), in.size(),
                  startMs);
}

template <class R>
void decompressFile(const RunCommand<typename R::Settings>& cmd, char** argv, int64_t startMs,
                    std::optional<ByteWriter>& out) {
  const std::string arcName = argv[cmd.inArg];
  ByteReader in = ByteReader::openFile(arcName);
  const Head<R> h = readHead<R>(in);
  std::string outName = R::kStoresName ? std::string() : std::string(argv[cmd.outArg]);
  Console console{arcName.c_str(), nullptr, nullptr, startMs};
  decode<R>(h, in, &console, [&](const StoredName* name) -> ByteWriter& {
    if (name != nullptr) {
      outName = escapedText(name->stored);  // as the name= line prints it
      out.emplace(createStoredOutput(*name));
    } else {
      out.emplace(createRestoreOutput(in, outName));
    }
    out->takeAttributesOf(in.fd());
    console.outName = outName.c_str();
    return *out;
  });
  out->finish();
  printClosing<R>(false, arcName.c_str(), in.position(), outName.c_str(), out->position(),
                  h.filesize, startMs);
}

}  // namespace run

// Runs one compression or decompression; returns the exit status (0 or 1). Failures are
// reported here, and an output this run created is removed.
template <class R>
int runRelease(int argc, char** argv) {
  std::optional<ByteWriter> out;
  return runGuarded(R::usage(), out, [&] {
    const RunCommand<typename R::Settings> cmd = R::parseArgs(argc, argv);
    const int64_t startMs = clockMs();
    if (cmd.compress || R::kBannerBothModes)
      std::fwrite(R::kBanner.data(), 1, R::kBanner.size(), stdout);
    if (cmd.compress) {
      run::compressFile<R>(cmd, argv, startMs, out);
    } else {
      run::decompressFile<R>(cmd, argv, startMs, out);
    }
  });
}

// Compresses `data` as the program does with the compression arguments `args` ({"c", "256"}:
// the program's own words before the input and output names); `name` is the input name (stored
// by releases that keep one). Refused arguments throw the usage failure.
namespace run {

// The settings of the compression arguments `args` with input `name`; refused ones throw the
// usage failure.
template <class R>
typename R::Settings compressSettings(const std::string& name,
                                      const std::vector<std::string>& args) {
  std::vector<std::string> words{"kesto"};
  words.insert(words.end(), args.begin(), args.end());
  words.push_back(name);
  words.emplace_back("(archive)");
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  const RunCommand<typename R::Settings> cmd =
      R::parseArgs(static_cast<int>(words.size()), argv.data());
  if (!cmd.compress) failUsage();
  return cmd.settings;
}

}  // namespace run

template <class R>
std::vector<uint8_t> compressInMemory(const uint8_t* data, size_t size, const std::string& name,
                                      const std::vector<std::string>& args) {
  const typename R::Settings settings = run::compressSettings<R>(name, args);
  if constexpr (R::kStoresName) checkNameFits(name);
  std::vector<uint8_t> archive;
  {
    ByteReader in(data, size, name);
    ByteWriter out(&archive);
    // The stream's meter, quiet: one instance of the engine's loops serves both.
    FineProgress quiet(nullptr);
    run::encode<R>(settings, name, in, out, "(archive)", nullptr, &quiet);
    out.finish();
  }
  return archive;
}

// Reads the header of `archive` as this release's, up to the coded stream.
template <class R>
HeaderProbe probeHeader(const uint8_t* archive, size_t size) {
  HeaderProbe p;
  ByteReader in(archive, size, "(archive)");
  try {
    p.filesize = getLE(in, R::kSizeBytes);
    (void)R::readFields(in);
    p.fieldsEnd = static_cast<size_t>(in.position());
    std::string ext;
    if constexpr (R::kStoresName) {
      const StoredName name = readname(in, NameCheck::kUnchecked);
      p.storedName = name.stored;
      p.hasName = true;
      p.nameProblem = storedNameProblem(p.storedName);
      ext = name.extension;
    }
    if constexpr (R::kTypeByte) {
      p.typeCode = in.get();
      const int applied = run::storedType<R>(p.typeCode, ext, in.name());
      p.typeName = std::string(R::kProfileTable.storedProfile(applied, in.name()).name);
    }
    p.headerEnd = static_cast<size_t>(in.position());
    p.plausible = true;
  } catch (const Failure&) {
  }
  return p;
}

// Compresses `in` into `out` with the compression arguments `args` (as compressInMemory takes
// them), storing `name`; prints nothing. The caller finishes `out`.
template <class R>
void compressStream(ByteReader& in, ByteWriter& out, const std::string& name,
                    const std::vector<std::string>& args, const Progress* progress) {
  const typename R::Settings settings = run::compressSettings<R>(name, args);
  if constexpr (R::kSizeBytes < 8) refuseOver32Bits(in);
  if constexpr (R::kStoresName) checkNameFits(name);
  FineProgress meter(progress);
  run::encode<R>(settings, name, in, out, out.name(), nullptr, &meter);
}

// Restores `in` into the output `open` gives, checking the stored name as `check` says; damage
// throws where the program reports it, and so does a header asking for more than `limits`. The
// caller finishes the output.
template <class R>
void restoreStream(ByteReader& in, const OpenOutput& open, const Progress* progress,
                   NameCheck check, const Limits& limits) {
  const run::Head<R> h = run::readHead<R>(in);
  if (limits.maxPool != 0 && R::poolBytes(h.settings) > limits.maxPool)
    failDamaged(in.name(), "pool above the cap");
  if (limits.maxOutput != 0 && h.filesize > limits.maxOutput)
    failDamaged(in.name(), "output above the cap");
  FineProgress meter(progress);
  run::decode<R>(h, in, nullptr, open, &meter, check);
}

// Restores `archive` in memory; throws Failure on damage exactly where the program reports it,
// and as damage a header asking for more than `limits`.
template <class R>
std::vector<uint8_t> restoreInMemory(const uint8_t* archive, size_t size, const Limits& limits) {
  ByteReader in(archive, size, "(archive)");
  std::vector<uint8_t> data;
  std::optional<ByteWriter> out;
  const OpenOutput open = [&](const StoredName*) -> ByteWriter& {
    out.emplace(&data);
    return *out;
  };
  restoreStream<R>(in, open, nullptr, NameCheck::kSafe, limits);
  out->finish();
  return data;
}

// Whether the program takes the compression arguments `args` ({"c", "256"}).
template <class R>
bool compressAccepts(const std::vector<std::string>& args) {
  try {
    (void)run::compressSettings<R>("in", args);
    return true;
  } catch (const Failure& f) {
    if (f.kind != Failure::Kind::kUsage) throw;
    return false;
  }
}

// The pool the compression arguments `args` ask for, in bytes.
template <class R>
uint64_t compressPool(const std::vector<std::string>& args) {
  return R::poolBytes(run::compressSettings<R>("in", args));
}

}  // namespace kesto
