/*
 * Turns the command line into one Job and a list of files, then hands them to the per-file
 * functions for compress, restore, test or info. The subcommands share the same local variables,
 * which the parser fills by reference, so those must be declared before the options and outlive
 * the parse. After parsing, the generation is looked up, settings become the program's words, and
 * combinations that cannot work are refused before a file is touched. The exit status comes from
 * runJobs, or for info from a plain loop.
 */
#include "frontend/cli.h"

#include <unistd.h>

#include <CLI/CLI.hpp>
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

std::string generationTable() {
  // Relies on generationOptions returning an entry for each offered row: the pointer is
  // dereferenced unchecked here and again in runKesto.
  std::string t = "Generations (-g RELEASE or -g PROGRAM), suffix, settings [standard values]:\n";
  for (const ReleaseRow* r : offeredGenerations()) {
    const GenerationOptions& g = *generationOptions(r->program);
    char head[64];
    std::snprintf(head, sizeof head, "  %-5s %-9s %-6s", std::string(r->release).c_str(),
                  std::string(r->program).c_str(), suffixOf(r->program).c_str());
    std::string line = head;
    for (const Setting& s : g.settings)
      line += " --" + std::string(s.name) + " " + std::to_string(s.min) + ".." +
              std::to_string(s.max);
    // The first two characters of `standard` are left out of the brackets; a string shorter than
    // two would make substr throw.
    line += "  [" + std::string(r->standard.substr(2)) + "]";
    t += line + "\n";
  }
  t += "  --memory (-m) is in the program's own unit: a digit for 0.2 to 0.4 (pool 2^(23+d)\n"
       "  bytes), bytes for 0.5b, millions of bytes for the others.\n";
  return t;
}

std::string versionText() {
  std::string t = std::string("kesto ") + kVersion + ", the front end of the Kesto family; generations:";
  for (const ReleaseRow* r : offeredGenerations())
    t += " " + std::string(r->release) + " (" + std::string(r->program) + ")";
  return t;
}

std::string memoryLine(const ReleaseRow& row, const std::vector<std::string>& words, int jobs) {
  // Takes the pool size in bytes and shows it in decimal megabytes. A pool of 33554432 bytes with
  // 4 jobs reads as 34 MB each and 134 MB in all, because the product is taken before rounding.
  const uint64_t pool = row.pool(words);
  const double mb = static_cast<double>(pool) / 1e6;
  char text[200];
  std::snprintf(text, sizeof text,
                "%d jobs at once, each with its own %.0f MB pool: %.0f MB in all, besides the "
                "block buffers",
                jobs, mb, mb * jobs);
  return text;
}

}  // namespace

int runKesto(int argc, char** argv) {
  CLI::App app{"Compresses, identifies, tests and restores files with every generation of the "
               "Kesto family (DMC models and an arithmetic coder). Archives carry no checksum: "
               "use --verify (or --rm, which implies it) to prove one restores.",
               "kesto"};
  app.set_version_flag("-V,--version", versionText());
  app.require_subcommand(1, 1);
  app.footer("Exit status: 0 ok, 1 an error (any file), 2 a warning only (an input kept that "
             "--rm could not remove).\nRun 'kesto COMMAND --help' for a command's options.");

  Job job;
  std::string generation;
  int jobs = 1;
  std::vector<std::string> files;
  // Options keep references to these elements. A map leaves them in place as later names are
  // inserted, so the bindings made in the loop below stay valid.
  std::map<std::string, int64_t> values;
  std::map<std::string, CLI::Option*> given;

  // Binds the shared options for one subcommand. Reusing the same variables causes no clash, since
  // require_subcommand lets a single subcommand through per run.
  auto common = [&](CLI::App* sub, bool withGeneration) {
    if (withGeneration)
      sub->add_option("-g,--generation", generation,
                      "the generation: a release (1.0, 0.9B, 0.3a) or a program (kesto10)");
    sub->add_flag("-q,--quiet", job.quiet, "no progress bar, no notes");
    sub->add_flag("-v,--verbose", job.verbose, "a line per file");
    sub->add_option("-j,--jobs", jobs, "run N files at once, each in its own process")
        ->check(CLI::Range(1, 256));
    sub->add_option("files", files, "files, or - for the standard input")->required();
  };

  CLI::App* compress = app.add_subcommand(
      "compress", "compress each FILE into FILE plus the generation's suffix (FILE.k10)");
  common(compress, true);
  compress->add_flag("-f,--force", job.force, "replace existing archives");
  compress->add_flag("-c,--stdout", job.toStdout, "write the archive to the standard output");
  compress->add_flag("--rm", job.remove, "remove each input once its archive is verified");
  compress->add_flag("--verify", job.verify,
                     "restore each new archive without writing and compare it with the input");
  // Compress gets one option per setting name, whichever generation is chosen later. The option
  // pointers are kept so that count() can tell a value typed by the user from the zero that
  // values[n] starts with.
  for (std::string_view name : allSettingNames()) {
    const std::string n(name);
    const std::string flags = n == "memory" ? "-m,--memory" : "--" + n;
    given[n] = compress->add_option(flags, values[n], "the generation's " + n + " setting");
  }
  compress->footer(generationTable());

  CLI::App* restore = app.add_subcommand(
      "restore", "restore each ARCHIVE under its stored name, or its name without the suffix");
  common(restore, true);
  restore->add_option("-o,--output", job.output, "restore to this name (one archive)");
  restore->add_flag("-f,--force", job.force, "replace existing files");
  restore->add_flag("-c,--stdout", job.toStdout, "write to the standard output");
  CLI::App* test = app.add_subcommand("test", "check that each ARCHIVE restores, writing nothing");
  common(test, true);
  CLI::App* info = app.add_subcommand(
      "info", "name the generations each ARCHIVE fits, with their header fields and stored name");
  common(info, true);

  // Catches a mistyped command before CLI11 sees it, to give a message that lists the valid ones.
  // A first argument that is empty or starts with '-' goes to the parser. A new subcommand must be
  // added to this test too, or it would be refused here.
  const std::string first = argc > 1 ? argv[1] : "";
  if (!first.empty() && first[0] != '-' && first != "compress" && first != "restore" &&
      first != "test" && first != "info") {
    std::fprintf(stderr, "kesto: unknown command '%s' (compress, restore, test or info)\n"
                         "Run 'kesto --help' for usage.\n", argv[1]);
    return 1;
  }
  // Help and version requests are also ParseErrors in CLI11, so their handlers must come first;
  // otherwise asking for help would be printed as an error and return 1.
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    std::fprintf(stderr, "kesto: %s\nRun 'kesto --help' for usage.\n", e.what());
    return 1;
  }

  try {
    // The address of the registry row is kept, because candidates are later matched to the chosen
    // generation by pointer.
    if (!generation.empty()) job.generation = &generationNamed(generation);
    if (job.output.size() != 0 && files.size() > 1)
      throw OptionError("-o names the output of one archive");
    if (job.toStdout && files.size() > 1 && compress->parsed())
      throw OptionError("-c writes one archive: give one file");
    if (compress->parsed()) {
      if (job.generation == nullptr) job.generation = &generationNamed("1.0");
      const GenerationOptions& g = *generationOptions(job.generation->program);
      // Starts from the release's defaults and overlays the settings that were typed, so an
      // explicit 0 counts while an option left out does not.
      SettingValues v = g.defaults(*job.generation);
      for (const auto& [name, opt] : given)
        if (opt->count() > 0) v[name] = values[name];
      // With lz at 0 the default step is dropped, and the next line puts back a step the user
      // typed. So "--lz 0" passes no step, while "--lz 0 --step 4" passes 4. The lookup needs
      // "step" to be among the registered setting names.
      if (v.count("lz") != 0 && v["lz"] == 0) v.erase("step");
      if (given["step"]->count() > 0) v["step"] = values["step"];
      job.words = g.words(v);
    }
  } catch (const OptionError& e) {
    std::fprintf(stderr, "kesto: %s\n", e.what());
    return 1;
  }

  // Bars rewrite one terminal line, so they are shown only when a single file is handled at a
  // time.
  job.progress = !job.quiet && ::isatty(STDERR_FILENO) && (jobs == 1 || files.size() == 1);
  if (compress->parsed()) {
    // The job count is capped by the number of files: -j 8 with 3 files reports 3 pools.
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
  // Runs the files in turn in this process; as infoOne returns 0 or 1, the maximum is 1 as soon as
  // one file fails.
  int status = 0;
  for (const std::string& f : files) status = std::max(status, infoOne(f, job));
  return status;
}

}  // namespace kesto::frontend
