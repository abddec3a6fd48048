#include "byte_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "failure.h"

namespace kesto {

namespace {
constexpr size_t kBufferSize = 1 << 16;
}

// ---------------------------------------------------------------- ByteReader

ByteReader ByteReader::openFile(const std::string& name) {
  ByteReader r;
  r.name_ = name;
  r.fd_ = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (r.fd_ < 0) failSystem(name, errno);
  struct stat st;
  if (::fstat(r.fd_, &st) != 0) failSystem(name, errno);
  if (S_ISDIR(st.st_mode)) failSystem(name, EISDIR);
  r.size_ = S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0;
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

ByteWriter ByteWriter::createFile(const std::string& name) {
  ByteWriter w;
  w.name_ = name;
  // Whether the name already held a regular file does not matter for removal: we truncate it,
  // so its old contents are gone either way. Anything else (a device, a pipe) is never removed.
  w.fd_ = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (w.fd_ < 0) failSystem(name, errno);
  struct stat st;
  if (::fstat(w.fd_, &st) == 0 && S_ISREG(st.st_mode)) {
    w.removable_ = true;
    w.dev_ = st.st_dev;
    w.ino_ = st.st_ino;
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

ByteWriter::ByteWriter(ByteWriter&& o) noexcept { *this = std::move(o); }

ByteWriter& ByteWriter::operator=(ByteWriter&& o) noexcept {
  if (this != &o) {
    if (fd_ >= 0) ::close(fd_);
    cur_ = o.cur_, end_ = o.end_, buf_ = o.buf_, written_ = o.written_;
    fd_ = std::exchange(o.fd_, -1);
    error_ = o.error_, removable_ = o.removable_, dev_ = o.dev_, ino_ = o.ino_;
    sink_ = o.sink_;
    storage_ = std::move(o.storage_);
    name_ = std::move(o.name_);
    o.cur_ = o.end_ = o.buf_ = nullptr;
    o.removable_ = false;
  }
  return *this;
}

ByteWriter::~ByteWriter() {
  if (fd_ >= 0) ::close(fd_);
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

void ByteWriter::finish() {
  drain();
  if (fd_ >= 0) {
    if (::close(fd_) != 0 && error_ == 0) error_ = errno;
    fd_ = -1;
  }
  if (error_ != 0) failSystem(name_, error_);
}

void ByteWriter::discard() noexcept {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  cur_ = buf_;
  if (!removable_) return;
  removable_ = false;
  struct stat st;
  if (::lstat(name_.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
      static_cast<uint64_t>(st.st_dev) == dev_ && static_cast<uint64_t>(st.st_ino) == ino_) {
    ::unlink(name_.c_str());
  }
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
