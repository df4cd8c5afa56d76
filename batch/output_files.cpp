/*
 * Writes output files by filling a uniquely named temporary file in the same folder and renaming
 * it over the final name. It also clears such temporaries, which it finds by kTempPrefix, so the
 * writer and the cleaner must keep using the same prefix. MakeFolderInside builds nested folders
 * one part at a time through folder descriptors that refuse symlinks. DropPngChunks strips the
 * chunks of one type from a PNG byte string.
 */
#include "output_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <random>
#include <vector>

namespace batch {
namespace {

// Shared by all threads; fetch_add gives each call in this process its own number, so two writes
// of the same name never pick the same temporary file.
std::atomic<unsigned> temp_counter{0};

// Processes on other machines writing to a shared folder may have our pid.
unsigned ProcessToken() {
  static const unsigned token = std::random_device{}();
  return token;
}

std::string ErrnoText(int e) { return std::strerror(e); }

}  // namespace

bool WriteFileAtomically(const std::string& dir, const std::string& name, std::string_view bytes,
                         std::string& error) {
  // Example: pid 4242, token 17, counter 3 and name a.png give dir/<prefix>4242-17-3-a.png; if
  // that name exists anyway, O_EXCL below makes the open fail rather than reuse it.
  const std::string temp = dir + "/" + std::string(kTempPrefix) + std::to_string(getpid()) + "-" +
                           std::to_string(ProcessToken()) + "-" + std::to_string(temp_counter.fetch_add(1)) + "-" +
                           name;
  const std::string target = dir + "/" + name;
  // O_EXCL and O_NOFOLLOW: never writes through a link someone left there.
  const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) {
    error = "cannot write " + target + ": " + ErrnoText(errno);
    return false;
  }
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A zero return makes no progress and would loop forever, so it is reported as ENOSPC.
      error = "cannot write " + target + ": " + ErrnoText(n < 0 ? errno : ENOSPC);
      close(fd);
      unlink(temp.c_str());
      return false;
    }
    done += static_cast<size_t>(n);
  }
  if (close(fd) != 0) {
    error = "cannot write " + target + ": " + ErrnoText(errno);
    unlink(temp.c_str());
    return false;
  }
  // Renaming within one folder replaces the target in one step, so readers see either the old file
  // or all of the new one.
  if (rename(temp.c_str(), target.c_str()) != 0) {
    error = "cannot write " + target + ": " + ErrnoText(errno);
    unlink(temp.c_str());
    return false;
  }
  return true;
}

void RemoveTempFiles(const std::string& dir) {
  const int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
  if (dfd < 0) return;
  DIR* d = fdopendir(dfd);
  if (!d) {
    close(dfd);
    return;
  }
  std::vector<std::string> names;
  while (const dirent* e = readdir(d)) {
    const std::string_view name = e->d_name;
    if (name.substr(0, kTempPrefix.size()) == kTempPrefix) names.emplace_back(name);
  }
  for (const std::string& name : names) {
    struct stat st;
    // AT_SYMLINK_NOFOLLOW reports a link as a link, so only regular files are unlinked; folders
    // and links carrying the prefix stay.
    if (fstatat(dfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
      unlinkat(dfd, name.c_str(), 0);
  }
  closedir(d);  // closes dfd
}

bool MakeFolderInside(const std::string& root, const std::string& rel, std::string& error) {
  int fd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    error = "cannot open " + root + ": " + ErrnoText(errno);
    return false;
  }
  // Walks rel one part at a time, holding only the descriptor of the folder reached so far;
  // "a//b/" makes a, then b, and skips the empty parts.
  size_t at = 0;
  while (at < rel.size()) {
    size_t slash = rel.find('/', at);
    if (slash == std::string::npos) slash = rel.size();
    const std::string part = rel.substr(at, slash - at);
    at = slash + 1;
    if (part.empty()) continue;
    if (part == "." || part == "..") {
      error = "the output folder would leave the output directory";
      close(fd);
      return false;
    }
    if (mkdirat(fd, part.c_str(), 0777) != 0 && errno != EEXIST) {
      error = "cannot make the folder " + root + "/" + rel.substr(0, slash) + ": " + ErrnoText(errno);
      close(fd);
      return false;
    }
    // O_NOFOLLOW makes a symlink fail with ELOOP and a non-folder fails with ENOTDIR, so the walk
    // never steps out of root.
    const int next = openat(fd, part.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    const int e = errno;
    close(fd);
    if (next < 0) {
      error = "cannot use " + root + "/" + rel.substr(0, slash) + " as a folder: " +
              (e == ELOOP || e == ENOTDIR ? std::string("it is not a plain folder") : ErrnoText(e));
      return false;
    }
    fd = next;
  }
  close(fd);
  return true;
}

bool DropPngChunks(std::string& png, std::string_view type) {
  static constexpr char kSignature[] = "\x89PNG\r\n\x1a\n";
  if (png.size() < 8 || png.compare(0, 8, kSignature, 8) != 0 || type.size() != 4) return false;
  std::string out(png, 0, 8);
  size_t at = 8;
  while (true) {
    if (png.size() - at < 12) return false;
    const auto* p = reinterpret_cast<const unsigned char*>(png.data() + at);
    const uint64_t length = (uint64_t{p[0]} << 24) | (uint64_t{p[1]} << 16) | (uint64_t{p[2]} << 8) | p[3];
    // Written as a subtraction so that a large length cannot overflow at + length + 12.
    if (length > 0x7FFFFFFF || length > png.size() - at - 12) return false;
    const std::string_view name(png.data() + at + 4, 4);
    const size_t whole = static_cast<size_t>(length) + 12;
    if (name != type) out.append(png, at, whole);
    at += whole;
    if (name == "IEND") break;
  }
  // Bytes after IEND reject the input, and png stays untouched.
  if (at != png.size()) return false;
  png = std::move(out);
  return true;
}

}  // namespace batch
