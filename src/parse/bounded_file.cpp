/*
 * Opens a file only after checking its kind and size on the open descriptor, then reads it through
 * a counter that applies the same limit to the bytes that really arrive. The second check is
 * needed because a file can grow after its size was taken. read_regular_file combines both steps
 * to load a whole file into memory.
 */
#include "parse/bounded_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vezuzo::parse {
namespace {

// One wording for both checks, so a file refused at opening and one refused while being read give
// the same message.
std::string too_large(std::uint64_t size, std::uint64_t max_bytes) {
  return "file size " + std::to_string(size) + " bytes exceeds max_file_bytes = " + std::to_string(max_bytes);
}

}  // namespace

base::Result<FileHandle> open_regular_file(const std::string& path, std::uint64_t max_bytes) {
  // Non-blocking, so that opening a FIFO without a writer returns at once.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return base::fail(std::strerror(errno));
  struct stat info;
  // Stays empty while the file is acceptable. The descriptor is examined rather than the path, so
  // the checks apply to the very file that will be read.
  std::string refusal;
  if (::fstat(fd, &info) != 0) {
    refusal = std::strerror(errno);
  } else if (S_ISDIR(info.st_mode)) {
    refusal = std::strerror(EISDIR);
  } else if (!S_ISREG(info.st_mode)) {
    refusal = "not a regular file (FIFOs, devices and sockets are refused)";
  } else if (static_cast<std::uint64_t>(info.st_size) > max_bytes) {
    refusal = too_large(static_cast<std::uint64_t>(info.st_size), max_bytes);
  } else {
    // The flag was only for the open; reads through stdio should block as usual.
    int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0) refusal = std::strerror(errno);
  }
  if (!refusal.empty()) {
    ::close(fd);
    return base::fail(std::move(refusal));
  }
  std::FILE* file = ::fdopen(fd, "rb");
  if (!file) {
    // Saved before the close, which may overwrite errno. After a successful fdopen the FILE owns
    // the descriptor.
    std::string error = std::strerror(errno);
    ::close(fd);
    return base::fail(std::move(error));
  }
  return FileHandle(file);
}

// Once over the limit, later calls repeat the refusal without reading. With a limit of 100 and two
// reads of 64 bytes, the second brings the total to 128 and fails; exactly 100 bytes would pass.
base::Result<std::size_t> BoundedReader::read(char* out, std::size_t size) {
  if (refusal_) return base::fail(*refusal_);
  std::size_t got = std::fread(out, 1, size, file_);
  if (got < size && std::ferror(file_)) return base::fail(std::strerror(errno ? errno : EIO));
  read_ += got;
  if (read_ > max_bytes_) {
    refusal_ = too_large(read_, max_bytes_);
    return base::fail(*refusal_);
  }
  return got;
}

base::Result<std::string> read_regular_file(const std::string& path, std::uint64_t max_bytes) {
  VZ_ASSIGN_OR_RETURN(FileHandle file, open_regular_file(path, max_bytes));
  BoundedReader reader(file.get(), max_bytes);
  std::string content;
  char buffer[65536];
  while (true) {
    VZ_ASSIGN_OR_RETURN(std::size_t got, reader.read(buffer, sizeof buffer));
    if (got == 0) break;
    // Appended only after the count was accepted, so content never exceeds max_bytes.
    content.append(buffer, got);
  }
  return content;
}

}  // namespace vezuzo::parse
