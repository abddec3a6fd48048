#include "byte_io.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "core/child_guard.h"
#include "failure.h"

namespace kesto {

namespace {
constexpr size_t kBufferSize = 1 << 16;
constexpr int kHandled[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

// What an interrupted run must remove, kept where a signal handler may read it (fixed storage,
// plain values): the temporary, as its folder's descriptor and its name there, and the folders
// made for a stored name, each as its parent's descriptor and its name, in the order they were
// made. A stored name has at most 255 bytes, so at most 128 folders.
constexpr int kMaxFolders = 128;
struct Leftovers {
  int owner;  // the writer's slot; 0: nothing to remove
  int tempDir;
  char tempName[NAME_MAX + 1];
  int folders;
  int folderParent[kMaxFolders];
  char folderName[kMaxFolders][NAME_MAX + 1];
};
Leftovers gLeftovers;
int gSlots = 0;

void removeLeftovers() {
  Leftovers& l = gLeftovers;
  if (l.owner == 0) return;
  if (l.tempName[0] != '\0') ::unlinkat(l.tempDir, l.tempName, 0);
  for (int i = l.folders - 1; i >= 0; --i)
    ::unlinkat(l.folderParent[i], l.folderName[i], AT_REMOVEDIR);
  l.owner = 0;
}

extern "C" void removeLeftoversAndDie(int sig) {
  // The handled signals are blocked here (sa_mask), so a second one, as `timeout` sends to the
  // whole group, waits until the temporary is gone.
  removeLeftovers();
  struct sigaction dfl;
  std::memset(&dfl, 0, sizeof dfl);
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  ::sigaction(sig, &dfl, nullptr);
  ::raise(sig);  // pending until unblocked: then it ends the process (status 128 + sig)
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, sig);
  ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
}

sigset_t handledSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : kHandled) sigaddset(&set, sig);
  return set;
}

void installSignalHandling() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  ignoreFileSizeSignal();
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = removeLeftoversAndDie;
  sa.sa_mask = handledSet();
  for (int sig : kHandled) {
    struct sigaction old;
    // A signal ignored by whoever started us (nohup, a shell's background job) stays ignored.
    if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    ::sigaction(sig, &sa, nullptr);
  }
}

// The handled signals wait while the record of leftovers and the files it names change
// together.
class SignalsHeld {
 public:
  SignalsHeld() {
    const sigset_t set = handledSet();
    ::sigprocmask(SIG_BLOCK, &set, &old_);
  }
  ~SignalsHeld() { ::sigprocmask(SIG_SETMASK, &old_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t old_;
};

// Makes `slot` the owner of the record, starting it empty when it was another writer's.
Leftovers& leftoversOf(int slot) {
  if (gLeftovers.owner != slot) {
    gLeftovers.owner = slot;
    gLeftovers.tempName[0] = '\0';
    gLeftovers.folders = 0;
  }
  return gLeftovers;
}

void forgetLeftovers(int slot) {
  if (gLeftovers.owner == slot) gLeftovers.owner = 0;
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

// Six characters for a temporary's name, different on every call.
std::string uniqueSuffix() {
  static uint64_t state = 0;
  if (state == 0) {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    state = (static_cast<uint64_t>(now.tv_nsec) << 20) ^ static_cast<uint64_t>(now.tv_sec) ^
            (static_cast<uint64_t>(::getpid()) << 40) ^ 0x9E3779B97F4A7C15ull;
  }
  static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  state = state * 6364136223846793005ull + 1442695040888963407ull;
  uint64_t bits = state >> 16;
  std::string s(6, 'A');
  for (char& c : s) {
    c = kChars[bits % 62];
    bits /= 62;
  }
  return s;
}

// Removes the temporaries named `prefix` + six characters in `dir` that a writer killed outright
// left: a regular file of this user whose lock is free.
void removeStaleTemporaries(int dir, const std::string& prefix) {
  const int listing = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return;
  DIR* d = ::fdopendir(listing);
  if (d == nullptr) {
    ::close(listing);
    return;
  }
  while (const dirent* e = ::readdir(d)) {
    const size_t length = std::strlen(e->d_name);
    if (length != prefix.size() + 6 || std::strncmp(e->d_name, prefix.c_str(), prefix.size()) != 0)
      continue;
    const int fd = ::openat(dir, e->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat fs, ns;
    // Unlinked only while it is locked here and still under that name.
    if (::fstat(fd, &fs) == 0 && S_ISREG(fs.st_mode) && fs.st_uid == ::geteuid() &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        ::fstatat(dir, e->d_name, &ns, AT_SYMLINK_NOFOLLOW) == 0 && ns.st_dev == fs.st_dev &&
        ns.st_ino == fs.st_ino)
      ::unlinkat(dir, e->d_name, 0);
    ::close(fd);
  }
  ::closedir(d);
}
}  // namespace

void ignoreFileSizeSignal() { ::signal(SIGXFSZ, SIG_IGN); }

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
  installSignalHandling();
  ByteWriter w;
  w.name_ = name;
  w.slot_ = ++gSlots;
  try {
    if (folders == Folders::kTyped)
      w.openTyped();
    else
      w.openStored(folders == Folders::kLastPart);
  } catch (...) {
    w.discard();
    throw;
  }
  w.storage_.reset(new uint8_t[kBufferSize]);
  w.buf_ = w.cur_ = w.storage_.get();
  w.end_ = w.buf_ + kBufferSize;
  return w;
}

int ByteWriter::dirFd() const { return folders_.empty() ? AT_FDCWD : folders_.back(); }

void ByteWriter::openTyped() {
  struct stat st;
  const bool exists = ::stat(name_.c_str(), &st) == 0;
  if (exists) refuseConsoleStream(name_, st);
  if (exists && !S_ISREG(st.st_mode)) {
    openDirect(AT_FDCWD, name_, 0);
    return;
  }
  // A file that could not be opened for writing is not replaced either.
  if (exists && ::access(name_.c_str(), W_OK) != 0) failSystem(name_, errno);
  // Beside the target (a symbolic link's file, not the link), so that the rename is one step
  // on one file system.
  std::string target = name_;
  struct stat ls;
  if (exists && ::lstat(name_.c_str(), &ls) == 0 && S_ISLNK(ls.st_mode)) {
    char* real = ::realpath(name_.c_str(), nullptr);
    if (real == nullptr) failSystem(name_, errno);
    target = real;
    std::free(real);
  }
  const size_t slash = target.rfind('/');
  folderPath_ = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  base_ = target.substr(folderPath_.size());
  if (base_.empty()) failSystem(name_, EISDIR);
  const int dir = ::open(folderPath_.empty() ? "." : folderPath_.c_str(),
                         O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) failSystem(name_, errno);
  folders_.push_back(dir);
  attributes_.mode = exists ? (st.st_mode & 07777) : (0666 & ~currentUmask());
  openTemporary();
}

void ByteWriter::openStored(bool typedFolder) {
  // With a typed folder only the last part is the archive's: the folder is opened as typed.
  const size_t last = name_.rfind('/');
  size_t start = typedFolder && last != std::string::npos ? last + 1 : 0;
  const std::string topName = start == 0 ? "." : name_.substr(0, start);
  const int top = ::open(topName.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (top < 0) failSystem(name_, errno);
  folders_.push_back(top);
  for (size_t slash; (slash = name_.find('/', start)) != std::string::npos; start = slash + 1) {
    const std::string folder = name_.substr(start, slash - start);
    if (folder.empty() || folder == ".") continue;
    if (folder == "..") failRefused(name_, "a stored name may not leave the current folder");
    const int parent = folders_.back();
    constexpr int kWalk = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    int fd = ::openat(parent, folder.c_str(), kWalk);
    if (fd < 0 && errno == ENOENT) {
      {
        SignalsHeld held;
        if (::mkdirat(parent, folder.c_str(), 0777) == 0) {
          if (madeFolders_.size() >= kMaxFolders || folder.size() > NAME_MAX) {
            ::unlinkat(parent, folder.c_str(), AT_REMOVEDIR);
            failSystem(name_, ENAMETOOLONG);
          }
          madeFolders_.emplace_back(parent, folder);
          Leftovers& l = leftoversOf(slot_);
          l.folderParent[l.folders] = parent;
          std::memcpy(l.folderName[l.folders], folder.c_str(), folder.size() + 1);
          ++l.folders;
        } else if (errno != EEXIST) {
          failSystem(name_, errno);
        }
      }
      fd = ::openat(parent, folder.c_str(), kWalk);
    }
    if (fd < 0) {
      const int err = errno;
      struct stat ls;
      if (::fstatat(parent, folder.c_str(), &ls, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(ls.st_mode))
        failRefused(name_, "goes through the symbolic link " + name_.substr(0, slash) +
                               "; a stored name is restored only inside the current folder");
      failSystem(name_, err);
    }
    folders_.push_back(fd);
  }
  folderPath_ = name_.substr(0, start);
  base_ = name_.substr(start);
  if (base_.empty() || base_ == ".") failSystem(name_, EISDIR);
  if (base_ == "..") failRefused(name_, "a stored name may not leave the current folder");

  struct stat st;
  const int dir = folders_.back();
  const bool exists = ::fstatat(dir, base_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
  const bool link = exists && S_ISLNK(st.st_mode);
  // A link here is replaced by the file, as a rename replaces it; what it points to is never
  // looked at.
  if (exists && !link) {
    refuseConsoleStream(name_, st);
    if (!S_ISREG(st.st_mode)) {
      openDirect(dir, base_, O_NOFOLLOW);
      return;
    }
    if (::faccessat(dir, base_.c_str(), W_OK, 0) != 0) failSystem(name_, errno);
  }
  attributes_.mode = exists && !link ? (st.st_mode & 07777) : (0666 & ~currentUmask());
  openTemporary();
}

void ByteWriter::openDirect(int dir, const std::string& name, int flags) {
  fd_ = ::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | flags, 0666);
  if (fd_ < 0) failSystem(name_, errno);
  refuseTerminal(name_, fd_);
  base_ = name;
  // Anything else that shows up as a regular file here (the name changed since the look) is
  // one this run truncated: removable. A device or a pipe is never removed.
  struct stat os;
  if (::fstat(fd_, &os) == 0 && S_ISREG(os.st_mode)) {
    removable_ = true;
    dev_ = os.st_dev;
    ino_ = os.st_ino;
  }
}

void ByteWriter::openTemporary() {
  const int dir = folders_.back();
  // The base is cut so that the temporary's name fits where the target's does.
  const std::string prefix = "." + base_.substr(0, 200) + ".kesto-";
  removeStaleTemporaries(dir, prefix);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = prefix + uniqueSuffix();
    SignalsHeld held;
    const int fd = ::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                            0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      failSystem(name_, errno);
    }
    // Locked for as long as it is written, so that a later run sees a free lock as a writer
    // gone. One that a later run removed before the lock was taken is left for another name.
    struct stat ts;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::fstat(fd, &ts) != 0 || ts.st_nlink == 0) {
      ::close(fd);
      continue;
    }
    fd_ = fd;
    dev_ = ts.st_dev;
    ino_ = ts.st_ino;
    tempBase_ = name;
    Leftovers& l = leftoversOf(slot_);
    l.tempDir = dir;
    std::memcpy(l.tempName, name.c_str(), name.size() + 1);
    lockFd_ = ::dup(fd);
    if (lockFd_ < 0) failSystem(name_, errno);
    return;
  }
  failSystem(name_, EEXIST);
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
  ignoreFileSizeSignal();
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
    discard();  // an unfinished output is abandoned
    cur_ = o.cur_, end_ = o.end_, buf_ = o.buf_, written_ = o.written_;
    fd_ = std::exchange(o.fd_, -1);
    lockFd_ = std::exchange(o.lockFd_, -1);
    removable_ = std::exchange(o.removable_, false);
    dev_ = o.dev_, ino_ = o.ino_;
    sink_ = o.sink_;
    byteSink_ = o.byteSink_;
    storage_ = std::move(o.storage_);
    name_ = std::move(o.name_);
    folders_ = std::exchange(o.folders_, {});
    folderPath_ = std::move(o.folderPath_);
    base_ = std::move(o.base_);
    tempBase_ = std::exchange(o.tempBase_, {});
    madeFolders_ = std::exchange(o.madeFolders_, {});
    attributes_ = o.attributes_;
    slot_ = std::exchange(o.slot_, 0);
    o.cur_ = o.end_ = o.buf_ = nullptr;
  }
  return *this;
}

ByteWriter::~ByteWriter() {
  // A writer dropped without finish() never leaves its temporary behind.
  discard();
}

void ByteWriter::drain() {
  const uint8_t* p = buf_;
  size_t n = static_cast<size_t>(cur_ - buf_);
  written_ += n;
  cur_ = buf_;
  if (sink_ != nullptr) {
    sink_->insert(sink_->end(), p, p + n);
    return;
  }
  if (byteSink_ != nullptr) {
    byteSink_->take(p, n);
    return;
  }
  while (n > 0) {
    const ssize_t k = ::write(fd_, p, n);
    if (k < 0) {
      if (errno == EINTR) continue;
      // The output is lost: the run ends here rather than coding on to the declared end.
      const int err = errno;
      discard();
      failSystem(name_, err);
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

void ByteWriter::takeAttributesOf(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return;
  attributes_.fromSource = true;
  attributes_.mode = st.st_mode & 0777;
  attributes_.group = st.st_gid;
  attributes_.times[0] = st.st_atim.tv_sec;
  attributes_.times[1] = st.st_atim.tv_nsec;
  attributes_.times[2] = st.st_mtim.tv_sec;
  attributes_.times[3] = st.st_mtim.tv_nsec;
}

void ByteWriter::applyAttributes() {
  mode_t mode = attributes_.mode;
  if (attributes_.fromSource) {
    // The group bits were meant for the source's group: where the output cannot be given that
    // group, they are narrowed to what others may do.
    if (::fchown(lockFd_, static_cast<uid_t>(-1), attributes_.group) != 0)
      mode = (mode & 0707) | (((mode >> 3) & mode & 07) << 3);
    const timespec times[2] = {{attributes_.times[0], attributes_.times[1]},
                               {attributes_.times[2], attributes_.times[3]}};
    ::futimens(lockFd_, times);
  }
  ::fchmod(lockFd_, mode);
}

void ByteWriter::finish() { finish(nullptr); }

void ByteWriter::finish(const std::function<void(const std::string& written)>& check) {
  drain();
  int err = 0;
  if (fd_ >= 0) {
    if (::close(fd_) != 0) err = errno;
    fd_ = -1;
  }
  if (err == 0 && check) {
    try {
      check(!tempBase_.empty() ? folderPath_ + tempBase_ : removable_ ? name_ : std::string());
    } catch (...) {
      discard();
      throw;
    }
  }
  if (err == 0 && !tempBase_.empty()) {
    applyAttributes();
    SignalsHeld held;
    // A job whose parent has gone puts nothing in place: the run it belonged to has ended.
    if (parentGone()) {
      discard();
      failRefused(name_, "not written: the run this job belongs to has ended");
    }
    if (::renameat(dirFd(), tempBase_.c_str(), dirFd(), base_.c_str()) != 0) {
      err = errno;
    } else {
      tempBase_.clear();
      madeFolders_.clear();  // they hold the output now
      forgetLeftovers(slot_);
    }
  }
  if (err != 0) {
    discard();
    failSystem(name_, err);
  }
  madeFolders_.clear();
  removable_ = false;
  discard();  // closes what is left open
}

void ByteWriter::discard() noexcept {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  cur_ = buf_;
  {
    SignalsHeld held;
    if (!tempBase_.empty()) {
      ::unlinkat(dirFd(), tempBase_.c_str(), 0);
      tempBase_.clear();
    }
    if (removable_) {
      removable_ = false;
      struct stat st;
      if (::fstatat(dirFd(), base_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
          S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_dev) == dev_ &&
          static_cast<uint64_t>(st.st_ino) == ino_) {
        ::unlinkat(dirFd(), base_.c_str(), 0);
      }
    }
    for (auto it = madeFolders_.rbegin(); it != madeFolders_.rend(); ++it)
      ::unlinkat(it->first, it->second.c_str(), AT_REMOVEDIR);
    madeFolders_.clear();
    forgetLeftovers(slot_);
  }
  if (lockFd_ >= 0) {
    ::close(lockFd_);
    lockFd_ = -1;
  }
  for (int fd : folders_) ::close(fd);
  folders_.clear();
}

// ---------------------------------------------------------------- run checks

ByteWriter createOutputFor(const ByteReader& input, const std::string& outName) {
  if (sameFile(outName, input.fd())) failRefused(outName, "is the input file itself");
  return ByteWriter::createFile(outName);
}

ByteWriter createRestoreOutput(const ByteReader& archive, const std::string& outName,
                               ByteWriter::Folders folders) {
  if (sameFile(outName, archive.fd())) failRefused(outName, "is the archive being read");
  return ByteWriter::createFile(outName, folders);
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
