#include "foundation/platform.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace sovir {
namespace {

// Files last written before this moment are not this process's own.
const std::time_t gProcessStart = std::time(nullptr);

void (*gOpenLockedGapHook)(const std::string&) = nullptr;

bool SameFile(int fd, const std::string& path) {
  struct stat a {
  }, b{};
  if (::fstat(fd, &a) != 0 || ::stat(path.c_str(), &b) != 0) return false;
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

int MapErrno(int err) {
  switch (err) {
    case 0:
      return 0;
    case ENOENT:
      return 2;
    case ENOTDIR:
      return 3;
    case ENAMETOOLONG:
      return 3;
    case ELOOP:
      return 3;
    case EMFILE:
    case ENFILE:
      return 4;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EEXIST:
    case EBUSY:
      return 5;
    case EWOULDBLOCK:
      return 32;
    case EBADF:
      return 6;
    case ENOMEM:
      return 8;
    case EINVAL:
      return 87;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return 101;
    case EROFS:
      return 150;
    case ENXIO:
    case ENODEV:
      return 152;
    case ESPIPE:
      return 156;
    case EIO:
      return 162;
    default:
      return 199;
  }
}

void SetOpenLockedGapHook(void (*hook)(const std::string& path)) {
  gOpenLockedGapHook = hook;
}

int OpenLocked(const std::string& path, ShareMode mode, bool create, int& code) {
  int flags = O_CLOEXEC;
  if (create)
    flags |= O_RDWR | O_CREAT;
  else
    flags |= mode == ShareMode::SharedRead ? O_RDONLY : O_RDWR;
  bool exclusive = create || mode == ShareMode::Exclusive;
  // A writer replaces a file by renaming a new one over its name while
  // holding the old one's lock. A lock taken on the old file after that
  // guards nothing, so the name is checked again once the lock is held.
  for (int attempt = 0;; ++attempt) {
    // Non-blocking, so that a pipe under the name cannot hang the open.
    int fd = ::open(path.c_str(), flags | O_NONBLOCK, 0666);
    if (fd < 0) {
      int e = errno;
      code = MapErrno(e);
      // A missing folder is "path not found", as against a missing file.
      if (e == ENOENT) {
        size_t slash = path.find_last_of('/');
        struct stat st {};
        if (slash != std::string::npos && slash > 0 &&
            ::stat(path.substr(0, slash).c_str(), &st) != 0)
          code = 3;
      }
      return -1;
    }
    // Tables, plans and protocols are regular files; a folder, a pipe or a
    // device under such a name is refused as access denied, never read.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      ::close(fd);
      code = 5;
      return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (gOpenLockedGapHook) gOpenLockedGapHook(path);
    if (::flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
      int e = errno;
      ::close(fd);
      code = e == EWOULDBLOCK ? (exclusive ? 5 : 32) : MapErrno(e);
      return -1;
    }
    if (!SameFile(fd, path)) {
      ::close(fd);
      // Renamed over again and again: the name is as good as busy.
      if (attempt >= 100) {
        code = exclusive ? 5 : 32;
        return -1;
      }
      continue;
    }
    // Truncate only once the lock is ours: never cut a file another holds.
    if (create && ::ftruncate(fd, 0) != 0) {
      code = MapErrno(errno);
      ::close(fd);
      return -1;
    }
    code = 0;
    return fd;
  }
}

uint32_t DosDateTime(std::time_t t) {
  std::tm tm{};
  if (!localtime_r(&t, &tm)) return 0;
  int year = tm.tm_year + 1900;
  if (year < 1980) return (1u << 21) | (1u << 16);  // 1980-01-01 00:00
  if (year > 2107) year = 2107;
  return (static_cast<uint32_t>(year - 1980) << 25) | (static_cast<uint32_t>(tm.tm_mon + 1) << 21) |
         (static_cast<uint32_t>(tm.tm_mday) << 16) | (static_cast<uint32_t>(tm.tm_hour) << 11) |
         (static_cast<uint32_t>(tm.tm_min) << 5) | static_cast<uint32_t>(tm.tm_sec / 2);
}

uint32_t FileDosStamp(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return 0;
  return DosDateTime(st.st_mtime);
}

std::string WithSlash(std::string folder) {
  if (!folder.empty() && folder.back() != '/') folder.push_back('/');
  return folder;
}

std::string TempFolder() {
  const char* t = std::getenv("TMPDIR");
  if (t && *t) return t;
  return "/tmp";
}

int CreateTempFile(const std::string& folder, std::string& path, int& code) {
  std::string templ = folder.empty() ? std::string("./") : folder;
  if (templ.back() != '/') templ.push_back('/');
  templ += "SOVXXXXXX";
  int fd = ::mkostemp(templ.data(), O_CLOEXEC);
  if (fd < 0) {
    code = MapErrno(errno);
    return -1;
  }
  ::flock(fd, LOCK_EX | LOCK_NB);
  path = templ;
  code = 0;
  return fd;
}

void MatchFileMode(int fd, const std::string& target) {
  struct stat st {};
  mode_t mode;
  if (::stat(target.c_str(), &st) == 0) {
    mode = st.st_mode & 07777;
  } else {
    mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  ::fchmod(fd, mode);
}

namespace {

// Visits the stale temporary files of a folder; `remove` deletes them.
int StaleTempFiles(const std::string& folder, bool remove) {
  std::string dir = folder.empty() ? std::string(".") : folder;
  DIR* d = ::opendir(dir.c_str());
  if (!d) return 0;
  std::vector<std::string> names;
  while (dirent* e = ::readdir(d)) {
    if (std::strncmp(e->d_name, "SOV", 3) == 0 && std::strlen(e->d_name) == 9)
      names.emplace_back(e->d_name);
  }
  ::closedir(d);
  int count = 0;
  for (const std::string& n : names) {
    std::string path = WithSlash(dir) + n;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) continue;
    struct stat st {};
    bool stale = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_mtime < gProcessStart &&
                 ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    // Removed while locked, so nobody can have taken it up in between.
    if (stale && remove && ::unlink(path.c_str()) != 0) stale = false;
    ::close(fd);
    if (stale) ++count;
  }
  return count;
}

}  // namespace

int CountStaleTempFiles(const std::string& folder) {
  return StaleTempFiles(folder, false);
}

int RemoveStaleTempFiles(const std::string& folder) {
  return StaleTempFiles(folder, true);
}

void SyncFolder(const std::string& folder) {
  int dfd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) return;
  ::fsync(dfd);
  ::close(dfd);
}

std::string FolderOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool FileExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace sovir
