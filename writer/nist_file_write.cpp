// Writing a file in one step: a temporary file beside the target, flushed,
// then renamed over it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail("cannot write");
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  if (flushToDisk && ::fsync(fd) != 0) return fail("cannot flush");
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
