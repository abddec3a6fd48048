/*
 * Sets up and tears down what a test needs on disk and runs built programs as separate processes.
 * Two classes tie a state to an object's lifetime: a temporary folder and the process's current
 * folder. runProgram builds on the first of them, sending the child's output into files of a
 * private folder and reading them back once the child has ended. The corpus helpers turn a fixed
 * list into full paths, and inputFound says which one is absent.
 */
#include "test_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>

extern char** environ;

namespace kesto::test {

ScratchDir::ScratchDir() {
  const char* base = std::getenv("TMPDIR");
  std::string tmpl = std::string(base && *base ? base : "/tmp") + "/kesto-test-XXXXXX";
  // mkdtemp replaces the X's in place, so it needs a writable buffer ending in a zero byte; path_
  // then takes the name it made.
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  if (::mkdtemp(buf.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = buf.data();
}

ScratchDir::~ScratchDir() {
  // The error_code overload reports file-system errors here instead of throwing out of a
  // destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

// old_ is read before the folder changes. The current folder belongs to the whole process, so
// nested objects must end in reverse order.
InFolder::InFolder(const std::string& dir) : old_(std::filesystem::current_path().string()) {
  std::filesystem::current_path(dir);
}

InFolder::~InFolder() {
  std::error_code ec;
  std::filesystem::current_path(old_, ec);
}

Bytes readFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) throw std::runtime_error("cannot read " + path);
  return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& path, const Bytes& data) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  if (!f) throw std::runtime_error("cannot write " + path);
}

void writeFile(const std::string& path, const std::string& data) {
  writeFile(path, Bytes(data.begin(), data.end()));
}

// lstat does not follow links, so a symbolic link whose target is gone still counts as existing.
bool fileExists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

std::string programPath(const std::string& program) {
  return std::string(KESTO_BIN_DIR) + "/" + program;
}

// Unlike readFile, a file that cannot be opened gives an empty string, so a child that fails
// before creating its output still yields a result.
static std::string slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

RunResult runProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::string& workdir, const std::string& stdinPath) {
  ScratchDir io;
  std::string outPath = io.file("stdout"), errPath = io.file("stderr");
  std::string exe = programPath(program);
  // The pointers refer to exe and args, which both stay alive and unchanged until execv. Building
  // the array before the fork leaves the child only system calls to make.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(exe.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    int o = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int e = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // _exit skips the exit handlers and stdio buffers inherited from the test process, which exit
    // would run and flush a second time.
    if (o < 0 || e < 0 || ::dup2(o, 1) < 0 || ::dup2(e, 2) < 0) ::_exit(127);
    if (!stdinPath.empty()) {
      int i = ::open(stdinPath.c_str(), O_RDONLY);
      if (i < 0 || ::dup2(i, 0) < 0) ::_exit(127);
    }
    // Comes after the opens, so a relative stdinPath is taken from the caller's folder, not from
    // workdir.
    if (!workdir.empty() && ::chdir(workdir.c_str()) != 0) ::_exit(127);
    ::execv(exe.c_str(), argv.data());
    ::_exit(127);
  }
  int st = 0;
  while (::waitpid(pid, &st, 0) < 0) {
  }
  RunResult r;
  // A child ended by a signal gives -1. A setup step or execv that fails gives 127, the same as a
  // program that itself exits with 127.
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  r.out = slurp(outPath);
  r.err = slurp(errPath);
  return r;
}

std::string corpusDir() { return KESTO_CORPUS_DIR; }

std::vector<std::string> corpusFiles() {
  // Listed rather than read from the folder, so that a missing file fails its test instead of
  // dropping it.
  static const char* const kFiles[] = {
      "calgary/bib",           "calgary/book1",          "calgary/book2",
      "calgary/geo",           "calgary/news",           "calgary/obj1",
      "calgary/obj2",          "calgary/paper1",         "calgary/paper2",
      "calgary/paper3",        "calgary/paper4",         "calgary/paper5",
      "calgary/paper6",        "calgary/pic",            "calgary/progc",
      "calgary/progl",         "calgary/progp",          "calgary/trans",
      "canterbury/alice29.txt", "canterbury/asyoulik.txt", "canterbury/cp.html",
      "canterbury/fields.c",   "canterbury/grammar.lsp", "canterbury/kennedy.xls",
      "canterbury/lcet10.txt", "canterbury/plrabn12.txt", "canterbury/ptt5",
      "canterbury/sum",        "canterbury/xargs.1",
  };
  std::vector<std::string> files;
  for (const char* f : kFiles) files.push_back(corpusDir() + "/" + f);
  return files;
}

::testing::AssertionResult inputFound(const std::string& path) {
  if (fileExists(path)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "missing input file " << path << " (the corpus folder searched is " << corpusDir()
         << ", KESTO_CORPUS_DIR; the repository carries it as tests/data/)";
}

Bytes randomBytes(size_t n, uint32_t seed) {
  std::mt19937 gen(seed);
  Bytes b(n);
  // Keeps the low 8 bits of each 32-bit draw. The standard fixes mt19937's sequence, so a seed
  // gives the same bytes everywhere, and a shorter request is a prefix of a longer one.
  for (auto& c : b) c = static_cast<uint8_t>(gen());
  return b;
}

}  // namespace kesto::test
