// Writing a file in one step: a temporary file beside the target, flushed,
// then renamed over it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "nist_writer.h"

namespace {

std::string ErrnoText() { return std::strerror(errno); }

std::string Folder(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

bool NistWriteAllToDescriptor(int fd, std::string_view bytes, bool flushToDisk) {
  // Claiming the space first finds a full disk before a byte is written, and
  // spares the file system a forced flush when the file is renamed over the
  // old one. Not every file system can; then the writes find out.
  if (!bytes.empty() && ::fallocate(fd, 0, 0, static_cast<off_t>(bytes.size())) != 0 && errno == ENOSPC) return false;
  // In pieces, each sent on its way to the disk as soon as it is written, so
  // the disk works while the next piece is copied.
  constexpr size_t kPiece = size_t{4} << 20;
  size_t done = 0;
  while (done < bytes.size()) {
    const size_t want = std::min(kPiece, bytes.size() - done);
    size_t wrote = 0;
    while (wrote < want) {
      const ssize_t n = ::write(fd, bytes.data() + done + wrote, want - wrote);
      if (n < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      if (n == 0) {
        errno = EIO;
        return false;
      }
      wrote += static_cast<size_t>(n);
    }
    if (flushToDisk) ::sync_file_range(fd, static_cast<off_t>(done), static_cast<off_t>(want), SYNC_FILE_RANGE_WRITE);
    done += want;
  }
  return !flushToDisk || ::fdatasync(fd) == 0;
}

bool NistWriteFileAtomically(const std::string& requested, std::string_view bytes, std::string& reason,
                             bool flushToDisk) {
  std::string path = requested;
  if (path.empty()) {
    reason = "Error: no file name to write";
    return false;
  }
  // Replace what a link points to, not the link.
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    char resolved[PATH_MAX];
    if (!::realpath(path.c_str(), resolved)) {
      reason = "Error: the link " + requested + " cannot be followed: " + ErrnoText();
      return false;
    }
    path = resolved;
  }
  mode_t mode = 0;
  const bool exists = ::stat(path.c_str(), &st) == 0;
  if (exists) {
    if (S_ISDIR(st.st_mode)) {
      reason = "Error: " + requested + " is a folder";
      return false;
    }
    mode = st.st_mode & 07777;
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }

  const size_t slash = path.find_last_of('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string temp = Folder(path) + "/." + name + ".XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) {
    reason = "Error: cannot write in the folder of " + requested + ": " + ErrnoText();
    return false;
  }
  auto fail = [&](const std::string& what) {
    reason = "Error: " + what + " " + requested + ": " + ErrnoText() + "\nThe file was left as it was";
    ::close(fd);
    ::unlink(temp.c_str());
    return false;
  };
  if (::fchmod(fd, mode) != 0) return fail("cannot set the permissions of");
  if (!NistWriteAllToDescriptor(fd, bytes, flushToDisk))
    return fail(errno == ENOSPC ? "not enough space to write" : "cannot write");
  if (::close(fd) != 0) {
    reason = "Error: cannot write " + requested + ": " + ErrnoText() + "\nThe file was left as it was";
    ::unlink(temp.c_str());
    return false;
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    reason = "Error: cannot replace " + requested + ": " + ErrnoText() + "\nThe file was left as it was";
    ::unlink(temp.c_str());
    return false;
  }
  return true;
}
