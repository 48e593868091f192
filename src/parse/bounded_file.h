#pragma once
// Opening a caller's file so that reading it always ends: only regular files
// are read (a FIFO, a device such as /dev/zero or a socket is refused before
// any read, and opening never waits for a writer), and a file larger than the
// size limit is refused. Error texts (the caller puts them after "failed to
// open {path}: "): the system's error text, "Is a directory", "not a regular
// file (FIFOs, devices and sockets are refused)", "file size {n} bytes
// exceeds max_file_bytes = {limit}".

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "base/result.h"

namespace vezuzo::parse {

// 8 GiB: far beyond any shapes graph, and what a data graph held in memory
// can reasonably come to.
inline constexpr std::uint64_t kDefaultMaxFileBytes = std::uint64_t{8} << 30;

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

// An open regular file of at most max_bytes bytes, positioned at its start.
base::Result<FileHandle> open_regular_file(const std::string& path, std::uint64_t max_bytes);

// Reads such a file counting the bytes as they arrive: a file that grew past
// max_bytes after opening fails with the text opening it then would give.
class BoundedReader {
 public:
  BoundedReader(std::FILE* file, std::uint64_t max_bytes) : file_(file), max_bytes_(max_bytes) {}
  // Up to `size` bytes into `out`, fewer only at the end; a read failure's
  // text is the system's.
  base::Result<std::size_t> read(char* out, std::size_t size);
  // The refusal text once the bytes read passed max_bytes.
  const std::optional<std::string>& refusal() const { return refusal_; }

 private:
  std::FILE* file_;
  std::uint64_t max_bytes_;
  std::uint64_t read_ = 0;
  std::optional<std::string> refusal_;
};

// Its whole content; a file that grows past max_bytes while read is refused.
base::Result<std::string> read_regular_file(const std::string& path, std::uint64_t max_bytes);

}  // namespace vezuzo::parse
