/*
 * Turns a command line into one run of compress, restore, test or info and returns its exit
 * status. runKesto settles the command first, from the program's own name, a leading command word
 * or gzip-style letters, and only then hands the words to the CLI11 parser, whose options write
 * straight into local variables and a Job. Checks that span several options follow the parse. For
 * compress, the generation's defaults, the level and the given settings are then merged into
 * job.words before the files run.
 */
#include "frontend/cli.h"

#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "frontend/commands.h"
#include "frontend/options.h"
#include "registry/registry.h"

namespace kesto::frontend {

namespace {

constexpr const char* kVersion = "1.0";
// The help text of -j in runKesto spells this limit out as 1-256, so the two must change together.
constexpr int kMaxJobs = 256;

// Builds the footer of the compress help. Each offered program needs an entry in
// generationOptions(), whose result is dereferenced directly.
std::string generationTable() {
  std::string t = "Generations (-g RELEASE or -g PROGRAM), suffix, settings [standard values]:\n";
  for (const ReleaseRow* r : offeredGenerations()) {
    const GenerationOptions& g = *generationOptions(r->program);
    char head[64];
    std::snprintf(head, sizeof head, "  %-5s %-9s %-6s", std::string(r->release).c_str(),
                  std::string(r->program).c_str(), suffixOf(r->program).c_str());
    std::string line = head;
    for (size_t i = 0; i < g.settings.size(); ++i)
      line += " --" + std::string(g.settings[i].name) + " " + std::to_string(g.ranges()[i].min) +
              ".." + std::to_string(g.ranges()[i].max);
    // Drops the first two characters, so the standard string has to open with a one-character word
    // and a space for the brackets to hold just the settings; memoryOfLevel likewise takes the
    // second word as the memory.
    line += "  [" + std::string(r->standard.substr(2)) + "]";
    t += line + "\n";
  }
  t += "  --memory (-m) is in the program's own unit: a digit for 0.2 to 0.4 (pool 2^(23+d)\n"
       "  bytes), bytes for 0.5b, millions of bytes for the others.\n"
       "  -1 ... -9 pick the memory setting by level: -9 the standard pool, each level below it\n"
       "  half the pool of the one above, and never less than the generation takes.\n"
       "  0.7b with --limit 1 slows to a crawl once a file fills its pool: kesto warns.\n";
  return t;
}

std::string versionText() {
  std::string t = std::string("kesto ") + kVersion + ", the front end of the Kesto family; generations:";
  for (const ReleaseRow* r : offeredGenerations())
    t += " " + std::string(r->release) + " (" + std::string(r->program) + ")";
  return t;
}

// Both figures are rounded from the exact pool, in millions of bytes: three jobs with pools of
// 33554432 bytes read as 34 MB each and 101 MB in all, not 102.
std::string memoryLine(const ReleaseRow& row, const std::vector<std::string>& words, int jobs) {
  const uint64_t pool = row.pool(words);
  const double mb = static_cast<double>(pool) / 1e6;
  char text[200];
  std::snprintf(text, sizeof text,
                "%d jobs at once, each with its own %.0f MB pool: %.0f MB in all, besides the "
                "block buffers",
                jobs, mb, mb * jobs);
  return text;
}

// The memory setting of level -1 ... -9: the largest whose pool is at most the standard pool
// divided by 2^(9 - level), or the least the generation takes when none is that small. Pools
// grow with the setting between its least value and the standard one, so a halving search finds
// it.
int64_t memoryOfLevel(const ReleaseRow& row, const GenerationOptions& g, int level) {
  // The row works out a pool from a full set of words, so the standard ones serve as a template in
  // which only the memory word changes. That word must be a number, or std::stoll throws.
  std::vector<std::string> words = splitArgs(row.standard);
  const int64_t standard = std::stoll(words[1]);
  auto poolOf = [&](int64_t memory) {
    words[1] = std::to_string(memory);
    return row.pool(words);
  };
  // Each level below 9 halves the target: with a 32 MiB standard pool, level 9 aims at 32 MiB,
  // level 7 at 8 MiB and level 1 at 128 KiB. A level above 9 would make the shift count negative.
  const uint64_t target = poolOf(standard) >> (9 - level);
  int64_t lo = g.ranges().front().min, hi = standard;
  if (poolOf(lo) > target) return lo;
  while (lo < hi) {  // poolOf(lo) <= target throughout
    // Rounds up so that the last step makes progress: with lo 3 and hi 4, mid is 4, and either lo
    // becomes 4 or hi becomes 3. Rounding down would give mid 3 and could leave lo at 3 for ever.
    const int64_t mid = lo + (hi - lo + 1) / 2;
    if (poolOf(mid) <= target)
      lo = mid;
    else
      hi = mid - 1;
  }
  return lo;
}

// These words must match the subcommands that runKesto registers; one registered but not listed
// here would be looked up as a file.
bool isCommand(const std::string& word) {
  return word == "compress" || word == "restore" || word == "test" || word == "info";
}

// The letters that choose a command where gzip's habits put them: -d restore, -t test, -l info,
// -z compress. A letter that takes a value ends a cluster ("-dog" is -d -o g).
struct ModeLetters {
  std::string command;
  std::vector<std::string> rest;
};

// Splits the words into a command and what the parser should still see, in their order. Of several
// mode letters the last one wins. '-dc' gives restore with '-c' left over, while '-d' alone leaves
// nothing.
ModeLetters takeModeLetters(const std::vector<std::string>& args) {
  // The short options that take a value, as registered in runKesto; a new one must be added here
  // too. Without g, '-gkesto10' would be read letter by letter and its t would select test.
  static const std::string kValued = "ogjTm";
  ModeLetters m;
  bool options = true;
  for (const std::string& a : args) {
    if (!options || a == "-" || a.size() < 2 || a[0] != '-') {
      m.rest.push_back(a);
      continue;
    }
    if (a == "--") options = false;
    if (a == "--decompress" || a == "--uncompress" || a == "--test" || a == "--list" ||
        a == "--compress") {
      m.command = a == "--test" ? "test" : a == "--list" ? "info" : a == "--compress" ? "compress"
                                                                                : "restore";
      continue;
    }
    if (a[1] == '-') {
      m.rest.push_back(a);
      continue;
    }
    std::string kept = "-";
    size_t i = 1;
    for (; i < a.size(); ++i) {
      const char c = a[i];
      if (kValued.find(c) != std::string::npos) break;
      if (c == 'd' || c == 't' || c == 'l' || c == 'z')
        m.command = c == 'd' ? "restore" : c == 't' ? "test" : c == 'l' ? "info" : "compress";
      else
        kept.push_back(c);
    }
    // From the first letter that takes a value, the rest is copied unread, since it may be that
    // value. If the loop ran to the end, this adds nothing.
    kept += a.substr(i);
    if (kept != "-") m.rest.push_back(kept);
  }
  if (m.command.empty()) m.command = "compress";
  return m;
}

// A refusal of the command line in the program's own words, from what the parser found.
std::string parseProblem(const CLI::ParseError& e) {
  // The kind of error comes from its class and the details from the parser's message, so the
  // separators searched for here have to match that library's wording. Kinds not handled below
  // keep their message as it is.
  const std::string what = e.what();
  const size_t colon = what.find(": ");
  if (dynamic_cast<const CLI::ExtrasError*>(&e) != nullptr && colon != std::string::npos) {
    // "The following argument(s) were not expected: -x -y"
    const std::string list = what.substr(colon + 2);
    const std::string first = list.substr(0, list.find(' '));
    return first.size() > 1 && first[0] == '-' ? "unknown option '" + first + "'"
                                               : "unexpected argument '" + first + "'";
  }
  const std::string option = colon == std::string::npos ? what : what.substr(0, colon);
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&e) != nullptr)
    return option + " needs a value";
  if (dynamic_cast<const CLI::ConversionError*>(&e) != nullptr) {
    // "Could not convert: --memory = abc"
    const size_t eq = what.find(" = ");
    const std::string name = colon == std::string::npos || eq == std::string::npos
                                 ? std::string("an option")
                                 : what.substr(colon + 2, eq - colon - 2);
    const std::string value = eq == std::string::npos ? std::string() : what.substr(eq + 3);
    return name + " takes a whole number, not '" + value + "'";
  }
  return what;
}

}  // namespace

int runKesto(int argc, char** argv) {
  // Installed links choose the command: unkesto restores, kestocat restores to the standard
  // output (as unxz and xzcat).
  std::string self = argc > 0 ? argv[0] : "kesto";
  self = self.substr(self.find_last_of('/') + 1);
  std::vector<std::string> args(argv + std::min(argc, 1), argv + argc);
  if (self == "unkesto" || self == "kestocat") {
    // The inserted word makes this a plain command call further down, so mode letters are not read
    // under these two names.
    args.insert(args.begin(), "restore");
    if (self == "kestocat") args.insert(args.begin() + 1, "-c");
  }

  CLI::App app{"Compresses, identifies, tests and restores files with every generation of the "
               "Kesto family (DMC models and an arithmetic coder). Archives carry no checksum: "
               "use --verify (or --rm, which implies it) to prove one restores.",
               "kesto"};
  app.set_version_flag("-V,--version", versionText());
  app.footer("The commands as gzip's letters, before the command's own options:\n"
             "  -z,--compress               compress (what kesto FILE... does)\n"
             "  -d,--decompress,--uncompress\n"
             "                              restore (unkesto is kesto -d, kestocat kesto -dc)\n"
             "  -t,--test                   test\n"
             "  -l,--list                   info\n"
             "Exit status: 0 ok, 1 an error (any file), 2 a warning only.\n"
             "Run 'kesto COMMAND --help' for a command's options.");

  Job job;
  std::string generation;
  int jobs = 1;
  bool keep = false, recurse = false;
  int level = 0;
  std::vector<std::string> files;
  // The parser keeps references to the mapped values. A std::map never moves its elements, so they
  // stay valid as later settings are added; a container that reallocates would leave options
  // writing to dead memory.
  std::map<std::string, int64_t> values;
  std::map<std::string, CLI::Option*> given;

  // Each command binds these shared options to the same variables, which must outlive app.parse.
  // With TakeLast a repeated option is accepted: '-j 2 -j 4' gives 4 jobs.
  auto common = [&](CLI::App* sub, const std::string& footer) {
    sub->add_option("-g,--generation", generation,
                    "the generation: a release (1.0, 0.9B, 0.3a) or a program (kesto10)")
        ->type_name("G")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    sub->add_flag("-q,--quiet", job.quiet, "errors only: no progress bar, no notes");
    sub->add_flag("-v,--verbose", job.verbose, "a line per file");
    sub->add_option("-j,-T,--jobs", jobs, "run N files at once, each in its own process (1-256)")
        ->type_name("N")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    sub->add_flag("-r,--recursive", recurse, "take the files inside each folder given, at any depth");
    sub->add_flag("-k,--keep", keep, "keep the inputs (the default)");
    sub->add_option("files", files, "files, or - for the standard input")->type_name("");
    sub->footer(footer);
  };

  CLI::App* compress = app.add_subcommand(
      "compress", "compress each FILE into FILE plus the generation's suffix (FILE.k10)");
  common(compress,
         "Exit status: 0 ok, 1 an error (any file), 2 a warning only (an input skipped, or one "
         "kept that --rm could not remove).");
  // Worked out only when the help is printed: each range comes from a walk of its program's parser.
  compress->footer([] { return generationTable(); });
  compress->add_flag("-f,--force",
                     job.force, "replace existing archives; take inputs with a kesto suffix and "
                                "symbolic links");
  compress->add_flag("-c,--stdout", job.toStdout, "write the archive to the standard output");
  compress->add_flag("--rm", job.remove,
                     "remove each input once its archive is verified (not with -c or -)");
  compress->add_flag("--verify", job.verify,
                     "restore each new archive without writing and compare it with the input");
  for (std::string_view name : allSettingNames()) {
    const std::string n(name);
    const std::string flags = n == "memory" ? "-m,--memory" : "--" + n;
    given[n] = compress->add_option(flags, values[n], "the generation's " + n + " setting")
                   ->type_name("N")
                   ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  }
  // l is captured by value because it changes with each pass and is gone when the callback runs.
  // Only -1 appears in the help, since CLI11 hides options whose group is empty.
  for (int l = 1; l <= 9; ++l)
    compress->add_flag_callback("-" + std::to_string(l), [&level, l] { level = l; },
                                l == 1 ? "-1 ... -9: the memory setting by level (see below)"
                                       : "")
        ->group(l == 1 ? "Options" : "");

  const std::string plainStatus = "Exit status: 0 ok, 1 an error (any file), 2 a warning only.";
  CLI::App* restore = app.add_subcommand(
      "restore",
      "restore each ARCHIVE beside itself under its name without the kesto suffix (docs/a.k10 "
      "gives docs/a), or under the last part of its stored name when it has no such suffix");
  common(restore, plainStatus);
  restore->add_option("-o,--output", job.output, "restore to this name (one archive); - is the "
                                                  "standard output")
      ->type_name("NAME");
  restore->add_flag("-N,--name", job.storedName,
                    "restore under the stored name (made inside the current folder), not the "
                    "archive's own name");
  restore->add_flag("-f,--force", job.force, "replace existing files");
  restore->add_flag("-c,--stdout", job.toStdout, "write to the standard output");
  CLI::App* test = app.add_subcommand("test", "check that each ARCHIVE restores, writing nothing");
  common(test, plainStatus);
  CLI::App* info = app.add_subcommand(
      "info", "name the generations each ARCHIVE fits, with their header fields and stored name");
  common(info, plainStatus);

  // Which command runs: a command word first, else the mode letters (-d, -t, -l), else compress
  // (kesto FILE). A first word that is neither a command nor a file is taken for a mistyped
  // command.
  std::string command;
  const std::string first = args.empty() ? "" : args.front();
  if (isCommand(first)) {
    command = first;
    args.erase(args.begin());
  } else if (args.empty() || first == "-h" || first == "--help" || first == "-V" ||
             first == "--version") {
    command.clear();
  } else {
    struct stat st;
    // lstat does not follow links, so a dangling symbolic link still counts as a file of that name
    // and is passed on as an input.
    if (!first.empty() && first[0] != '-' && ::lstat(first.c_str(), &st) != 0) {
      std::fprintf(stderr,
                   "kesto: unknown command '%s' (compress, restore, test or info), and no file "
                   "of that name\nRun 'kesto --help' for usage.\n",
                   first.c_str());
      return 1;
    }
    ModeLetters m = takeModeLetters(args);
    command = m.command;
    args = m.rest;
  }
  // Files after "--" may start with '-'; anywhere else such a word is an unknown option.
  std::vector<std::string> afterDashes;
  const auto dashes = std::find(args.begin(), args.end(), "--");
  if (dashes != args.end()) afterDashes.assign(dashes + 1, args.end());

  const std::string helpHint =
      "Run 'kesto " + (command.empty() ? std::string() : command + " ") + "--help' for usage.";
  try {
    // This overload of parse takes its words last first, so the list is put together in normal
    // order and then reversed.
    std::vector<std::string> reversed;
    if (!command.empty()) reversed.push_back(command);
    reversed.insert(reversed.end(), args.begin(), args.end());
    std::reverse(reversed.begin(), reversed.end());
    app.parse(reversed);
  } catch (const CLI::CallForHelp& e) {
    // CallForHelp and CallForVersion derive from ParseError, so their handlers have to stand
    // before the general one, or a request for help would be reported as an error.
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    std::fprintf(stderr, "kesto: %s\n%s\n", parseProblem(e).c_str(), helpHint.c_str());
    return 1;
  }
  if (command.empty()) {
    std::fprintf(stderr, "kesto: no command and no file given\n%s\n", helpHint.c_str());
    return 1;
  }

  try {
    // A lone '-' is the standard input and passes the size test. In 'kesto -- -x' the word is
    // found in afterDashes and counts as a file.
    for (const std::string& f : files)
      if (f.size() > 1 && f[0] == '-' &&
          std::find(afterDashes.begin(), afterDashes.end(), f) == afterDashes.end())
        throw OptionError("unknown option '" + f + "'\n" + helpHint);
    if (files.empty())
      throw OptionError("no files given (- is the standard input)\n" + helpHint);
    if (jobs < 1 || jobs > kMaxJobs)
      throw OptionError("-j takes 1 to " + std::to_string(kMaxJobs) + " jobs, not " +
                        std::to_string(jobs));
    if (!generation.empty()) job.generation = &generationNamed(generation);
    // Must come before the checks below, which look at job.toStdout and at an empty job.output:
    // '-o -' then behaves as -c, also with several archives.
    if (job.output == "-") {
      job.output.clear();
      job.toStdout = true;
    }
    // Expanded before the files are counted, so a folder that yields several archives is refused
    // with -o NAME.
    if (recurse) files = expandFolders(files, command == "compress");
    if (job.output.size() != 0 && files.size() > 1)
      throw OptionError("-o names the output of one archive");
    const bool toStdout =
        job.toStdout || std::find(files.begin(), files.end(), "-") != files.end();
    if (job.remove && toStdout)
      throw OptionError("--rm is refused with the standard output (-c or -): an input is only "
                        "removed once its archive is a file");
    if (job.toStdout && files.size() > 1 && compress->parsed())
      throw OptionError("-c writes one archive: give one file");
    if (compress->parsed()) {
      if (job.generation == nullptr) job.generation = &generationNamed("1.0");
      const GenerationOptions& g = *generationOptions(job.generation->program);
      SettingValues v = g.defaults(*job.generation);
      if (level != 0 && given["memory"]->count() > 0)
        throw OptionError("-" + std::to_string(level) + " and --memory both set the memory; "
                                                         "give one");
      if (level != 0) v["memory"] = memoryOfLevel(*job.generation, g, level);
      // Later sources override earlier ones: the generation's defaults, then the level, then each
      // setting given. A level together with --memory was refused above, so this loop cannot
      // overwrite the level's value.
      for (const auto& [name, opt] : given)
        if (opt->count() > 0) v[name] = values[name];
      // With lz at 0 the default step is dropped, after the loop so that a given --lz 0 counts. A
      // step given by the user is put back next: '--lz 0' leaves no step in v, '--lz 0 --step 4'
      // leaves step 4 for g.words.
      if (v.count("lz") != 0 && v["lz"] == 0) v.erase("step");
      if (given["step"]->count() > 0) v["step"] = values["step"];
      job.words = g.words(v);
    }
  } catch (const OptionError& e) {
    std::fprintf(stderr, "kesto: %s\n", e.what());
    return 1;
  }
  (void)keep;  // keeping is the default; -k is accepted for the habit

  // The bar needs a terminal on the standard error and one file at a time; -j 4 with a single file
  // still gets it.
  job.progress = !job.quiet && ::isatty(STDERR_FILENO) && (jobs == 1 || files.size() == 1);
  if (compress->parsed()) {
    // The count is capped at the number of files, so 8 jobs over 3 files are announced as 3.
    if (jobs > 1 && files.size() > 1 && !job.quiet)
      std::fprintf(stderr, "kesto: %s\n",
                   memoryLine(*job.generation, job.words,
                              std::min<int>(jobs, static_cast<int>(files.size())))
                       .c_str());
    return runJobs(files, jobs, [&](const std::string& f) { return compressOne(f, job); });
  }
  if (restore->parsed())
    return runJobs(files, jobs, [&](const std::string& f) { return restoreOne(f, job); });
  if (test->parsed())
    return runJobs(files, jobs, [&](const std::string& f) { return testOne(f, job); });
  (void)info;
  int status = 0;
  for (const std::string& f : files) status = std::max(status, infoOne(f, job));
  return status;
}

}  // namespace kesto::frontend
