#include "byte_io.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "failure.h"

namespace kesto {

namespace {
constexpr size_t kBufferSize = 1 << 16;

// The temporary an interrupted run must remove. A signal handler may only use what is
// async-signal-safe, so the path lives in a fixed buffer (mkstemp fills in its own template
// here, so there is no moment when the file exists under a name the handler does not know).
char gTempPath[PATH_MAX + 1];

extern "C" void removeTempAndDie(int sig) {
  if (gTempPath[0] != '\0') ::unlink(gTempPath);
  // SA_RESETHAND restored the default action and SA_NODEFER leaves the signal unblocked, so this
  // ends the process by the signal itself (status 128 + sig to a shell).
  ::raise(sig);
}

void installTempCleanup() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = removeTempAndDie;
  sa.sa_flags = SA_RESETHAND | SA_NODEFER;
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
    struct sigaction old;
    // A signal ignored by whoever started us (nohup, a shell's background job) stays ignored.
    if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    ::sigaction(sig, &sa, nullptr);
  }
}

mode_t currentUmask() {
  const mode_t m = ::umask(0);
  ::umask(m);
  return m;
}

// True when `st` is the file or pipe open as `fd`.
bool isOpenAs(const struct stat& st, int fd) {
  struct stat fs;
  return ::fstat(fd, &fs) == 0 && fs.st_dev == st.st_dev && fs.st_ino == st.st_ino;
}

// Refuses an existing output that the console texts also go to.
void refuseConsoleStream(const std::string& name, const struct stat& st) {
  const bool stream = S_ISREG(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode);
  if (stream && (isOpenAs(st, STDOUT_FILENO) || isOpenAs(st, STDERR_FILENO)))
    failRefused(name, "is where the console texts go (the standard output or error); name a file");
}

void refuseTerminal(const std::string& name, int fd) {
  if (::isatty(fd)) failRefused(name, "is a terminal; name a file");
}

// Makes the missing folders of `name`'s path (not its last component), keeping the ones it made.
void makeFolders(const std::string& name, std::vector<std::string>& made) {
  for (size_t slash = name.find('/'); slash != std::string::npos;
       slash = name.find('/', slash + 1)) {
    if (slash == 0 || name[slash - 1] == '/') continue;
    const std::string folder = name.substr(0, slash);
    if (::mkdir(folder.c_str(), 0777) == 0) {
      made.push_back(folder);
    } else if (errno != EEXIST) {
      failSystem(name, errno);
    }
    // An existing non-folder shows as the system error of the open that follows.
  }
}

void removeFolders(std::vector<std::string>& made) {
  for (auto it = made.rbegin(); it != made.rend(); ++it) ::rmdir(it->c_str());
  made.clear();
}
}  // namespace

// ---------------------------------------------------------------- ByteReader

ByteReader ByteReader::openFile(const std::string& name) {
  ByteReader r;
  r.name_ = name;
  // Without a writer, opening a FIFO would wait for one: open without waiting, refuse it below.
  r.fd_ = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (r.fd_ < 0) failSystem(name, errno);
  struct stat st;
  if (::fstat(r.fd_, &st) != 0) failSystem(name, errno);
  if (S_ISDIR(st.st_mode)) failSystem(name, EISDIR);
  if (!S_ISREG(st.st_mode))
    failRefused(name, "is not a regular file (a pipe or a device cannot be measured); name a file");
  ::fcntl(r.fd_, F_SETFL, ::fcntl(r.fd_, F_GETFL) & ~O_NONBLOCK);
  r.size_ = static_cast<uint64_t>(st.st_size);
  r.storage_.reset(new uint8_t[kBufferSize]);
  r.buf_ = r.cur_ = r.end_ = r.storage_.get();
  return r;
}

ByteReader::ByteReader(const uint8_t* data, size_t size, std::string name)
    : cur_(data), end_(data + size), buf_(data), size_(size), name_(std::move(name)) {}

ByteReader::ByteReader(ByteReader&& o) noexcept { *this = std::move(o); }

ByteReader& ByteReader::operator=(ByteReader&& o) noexcept {
  if (this != &o) {
    if (fd_ >= 0) ::close(fd_);
    cur_ = o.cur_, end_ = o.end_, buf_ = o.buf_, consumed_ = o.consumed_, size_ = o.size_;
    fd_ = std::exchange(o.fd_, -1);
    storage_ = std::move(o.storage_);
    name_ = std::move(o.name_);
    o.cur_ = o.end_ = o.buf_ = nullptr;
  }
  return *this;
}

ByteReader::~ByteReader() {
  if (fd_ >= 0) ::close(fd_);
}

bool ByteReader::refill() {
  if (fd_ < 0) return false;
  consumed_ += static_cast<uint64_t>(cur_ - buf_);
  uint8_t* base = storage_.get();
  buf_ = cur_ = end_ = base;
  for (;;) {
    ssize_t n = ::read(fd_, base, kBufferSize);
    if (n > 0) {
      end_ = base + n;
      return true;
    }
    if (n == 0) return false;
    if (errno != EINTR) failSystem(name_, errno);
  }
}

void ByteReader::refillOrFail() {
  if (!refill()) failDamaged(name_, "it ends early");
}

size_t ByteReader::read(uint8_t* dst, size_t n) {
  size_t done = 0;
  while (done < n) {
    if (cur_ == end_) {
      // Large reads bypass the window.
      if (fd_ >= 0 && n - done >= kBufferSize) {
        consumed_ += static_cast<uint64_t>(cur_ - buf_);
        buf_ = cur_ = end_ = storage_.get();
        ssize_t got = ::read(fd_, dst + done, n - done);
        if (got < 0) {
          if (errno == EINTR) continue;
          failSystem(name_, errno);
        }
        if (got == 0) break;
        consumed_ += static_cast<uint64_t>(got);
        done += static_cast<size_t>(got);
        continue;
      }
      if (!refill()) break;
    }
    size_t take = std::min(n - done, static_cast<size_t>(end_ - cur_));
    std::memcpy(dst + done, cur_, take);
    cur_ += take;
    done += take;
  }
  return done;
}

bool ByteReader::atEnd() { return cur_ == end_ && !refill(); }

// ---------------------------------------------------------------- ByteWriter

ByteWriter ByteWriter::createFile(const std::string& name, Folders folders) {
  ByteWriter w;
  w.name_ = name;
  if (folders == Folders::kCreate) makeFolders(name, w.madeFolders_);
  try {
    struct stat st;
    const bool exists = ::stat(name.c_str(), &st) == 0;
    if (exists) refuseConsoleStream(name, st);
    if (!exists || S_ISREG(st.st_mode)) {
      // Beside the target (a symbolic link's file, not the link), so that the rename is one step
      // on one file system.
      std::string target = name;
      // A file that could not be opened for writing is not replaced either.
      if (exists && ::access(name.c_str(), W_OK) != 0) failSystem(name, errno);
      if (exists) {
        struct stat ls;
        if (::lstat(name.c_str(), &ls) == 0 && S_ISLNK(ls.st_mode)) {
          char* real = ::realpath(name.c_str(), nullptr);
          if (real == nullptr) failSystem(name, errno);
          target = real;
          std::free(real);
        }
      }
      const size_t slash = target.rfind('/');
      const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
      // The base is cut so that the temporary's name fits where the target's does.
      const std::string base = target.substr(folder.size()).substr(0, 200);
      const std::string pattern = folder + "." + base + ".kesto-XXXXXX";
      if (pattern.size() > PATH_MAX) failSystem(name, ENAMETOOLONG);
      installTempCleanup();
      std::memcpy(gTempPath, pattern.c_str(), pattern.size() + 1);
      w.fd_ = ::mkstemp(gTempPath);
      if (w.fd_ < 0) {
        const int err = errno;
        gTempPath[0] = '\0';
        failSystem(name, err);
      }
      w.temp_ = gTempPath;
      w.target_ = target;
      // What a plain create would give: an existing file keeps its permissions, a new one gets
      // 0666 less the umask (mkstemp makes 0600).
      const mode_t mode = exists ? (st.st_mode & 07777) : (0666 & ~currentUmask());
      ::fchmod(w.fd_, mode);
      struct stat ts;
      if (::fstat(w.fd_, &ts) == 0) w.dev_ = ts.st_dev, w.ino_ = ts.st_ino;
    } else {
      w.fd_ = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
      if (w.fd_ < 0) failSystem(name, errno);
      refuseTerminal(name, w.fd_);
      // Anything else that shows up as a regular file here (the name changed since the look)
      // is one this run truncated: removable. A device or a pipe is never removed.
      struct stat os;
      if (::fstat(w.fd_, &os) == 0 && S_ISREG(os.st_mode)) {
        w.removable_ = true;
        w.dev_ = os.st_dev;
        w.ino_ = os.st_ino;
      }
    }
  } catch (...) {
    w.discard();
    throw;
  }
  w.storage_.reset(new uint8_t[kBufferSize]);
  w.buf_ = w.cur_ = w.storage_.get();
  w.end_ = w.buf_ + kBufferSize;
  return w;
}

ByteWriter::ByteWriter(std::vector<uint8_t>* sink, std::string name)
    : sink_(sink), name_(std::move(name)) {
  storage_.reset(new uint8_t[kBufferSize]);
  buf_ = cur_ = storage_.get();
  end_ = buf_ + kBufferSize;
}

ByteWriter::ByteWriter(ByteSink* sink, std::string name)
    : byteSink_(sink), name_(std::move(name)) {
  storage_.reset(new uint8_t[kBufferSize]);
  buf_ = cur_ = storage_.get();
  end_ = buf_ + kBufferSize;
}

ByteWriter ByteWriter::toStandardOutput(Terminal terminal) {
  ByteWriter w;
  w.name_ = "(standard output)";
  if (terminal == Terminal::kRefused) refuseTerminal(w.name_, STDOUT_FILENO);
  w.fd_ = ::dup(STDOUT_FILENO);
  if (w.fd_ < 0) failSystem(w.name_, errno);
  w.storage_.reset(new uint8_t[kBufferSize]);
  w.buf_ = w.cur_ = w.storage_.get();
  w.end_ = w.buf_ + kBufferSize;
  return w;
}

ByteWriter::ByteWriter(ByteWriter&& o) noexcept { *this = std::move(o); }

ByteWriter& ByteWriter::operator=(ByteWriter&& o) noexcept {
  if (this != &o) {
    if (fd_ >= 0 || !temp_.empty()) discard();  // an unfinished output is abandoned
    cur_ = o.cur_, end_ = o.end_, buf_ = o.buf_, written_ = o.written_;
    fd_ = std::exchange(o.fd_, -1);
    error_ = o.error_, removable_ = o.removable_, dev_ = o.dev_, ino_ = o.ino_;
    sink_ = o.sink_;
    byteSink_ = o.byteSink_;
    storage_ = std::move(o.storage_);
    name_ = std::move(o.name_);
    temp_ = std::move(o.temp_);
    target_ = std::move(o.target_);
    madeFolders_ = std::move(o.madeFolders_);
    o.temp_.clear();
    o.madeFolders_.clear();
    o.cur_ = o.end_ = o.buf_ = nullptr;
    o.removable_ = false;
  }
  return *this;
}

ByteWriter::~ByteWriter() {
  // A writer dropped without finish() never leaves its temporary behind.
  if (!temp_.empty() || fd_ >= 0) discard();
}

void ByteWriter::drain() {
  const uint8_t* p = buf_;
  size_t n = static_cast<size_t>(cur_ - buf_);
  written_ += n;
  cur_ = buf_;
  if (error_ != 0) return;  // sticky: the output is already lost
  if (sink_ != nullptr) {
    sink_->insert(sink_->end(), p, p + n);
    return;
  }
  if (byteSink_ != nullptr) {
    byteSink_->take(p, n);
    return;
  }
  while (n > 0) {
    ssize_t k = ::write(fd_, p, n);
    if (k < 0) {
      if (errno == EINTR) continue;
      error_ = errno;
      return;
    }
    p += k;
    n -= static_cast<size_t>(k);
  }
}

void ByteWriter::write(const uint8_t* src, size_t n) {
  while (n > 0) {
    if (cur_ == end_) drain();
    size_t take = std::min(n, static_cast<size_t>(end_ - cur_));
    std::memcpy(cur_, src, take);
    cur_ += take;
    src += take;
    n -= take;
  }
}

void ByteWriter::finish() { finish(nullptr); }

void ByteWriter::finish(const std::function<void(const std::string& written)>& check) {
  drain();
  if (fd_ >= 0) {
    if (::close(fd_) != 0 && error_ == 0) error_ = errno;
    fd_ = -1;
  }
  if (error_ == 0 && check) {
    try {
      check(!temp_.empty() ? temp_ : removable_ ? name_ : std::string());
    } catch (...) {
      discard();
      throw;
    }
  }
  if (error_ == 0 && !temp_.empty() && ::rename(temp_.c_str(), target_.c_str()) != 0)
    error_ = errno;
  if (error_ != 0) {
    discard();
    failSystem(name_, error_);
  }
  if (!temp_.empty()) {
    if (temp_ == gTempPath) gTempPath[0] = '\0';
    temp_.clear();
  }
  madeFolders_.clear();  // they hold the output now
}

void ByteWriter::discard() noexcept {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  cur_ = buf_;
  if (!temp_.empty()) {
    ::unlink(temp_.c_str());
    if (temp_ == gTempPath) gTempPath[0] = '\0';
    temp_.clear();
  }
  if (removable_) {
    removable_ = false;
    struct stat st;
    if (::lstat(name_.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        static_cast<uint64_t>(st.st_dev) == dev_ && static_cast<uint64_t>(st.st_ino) == ino_) {
      ::unlink(name_.c_str());
    }
  }
  removeFolders(madeFolders_);
}

// ---------------------------------------------------------------- run checks

ByteWriter createOutputFor(const ByteReader& input, const std::string& outName) {
  if (sameFile(outName, input.fd())) failRefused(outName, "is the input file itself");
  return ByteWriter::createFile(outName);
}

ByteWriter createRestoreOutput(const ByteReader& archive, const std::string& outName) {
  if (sameFile(outName, archive.fd())) failRefused(outName, "is the archive being read");
  return ByteWriter::createFile(outName);
}

void refuseOver32Bits(const ByteReader& input) {
  if (input.size() > UINT32_MAX)
    failRefused(input.name(), "is too large for this format (4 GB or more)");
}

void readMeasured(ByteReader& input, uint8_t* dst, size_t n) {
  if (input.read(dst, n) != n) failSystem(input.name(), EIO);
}

// ---------------------------------------------------------------- identity

bool sameFile(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

bool sameFile(const std::string& name, int fd) {
  struct stat sa, sb;
  return fd >= 0 && ::stat(name.c_str(), &sa) == 0 && ::fstat(fd, &sb) == 0 &&
         sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace kesto
