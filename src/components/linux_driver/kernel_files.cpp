// Reads and opens beneath the root; see kernel_files.h.
#include "components/linux_driver/kernel_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <deque>
#include <string_view>
#include <utility>

namespace ovra::linux_driver {
namespace {

// As the kernel allows when it follows links.
constexpr int kMaxLinkHops = 40;

thread_local const LinuxRoots* scoped_roots = nullptr;

class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

std::size_t LimitOf(KernelFile kind) {
  switch (kind) {
    case KernelFile::kAttribute:
      return kMaxAttributeBytes;
    case KernelFile::kModes:
      return kMaxModesBytes;
    case KernelFile::kEdid:
      return kMaxEdidBytes;
    case KernelFile::kDeviceDescription:
      return kMaxDescriptionBytes;
  }
  return kMaxAttributeBytes;
}

void AppendNames(std::string_view path, std::deque<std::string>& names, bool at_front) {
  std::vector<std::string> parts;
  for (std::size_t start = 0; start <= path.size();) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    if (end > start) parts.emplace_back(path.substr(start, end - start));
    start = end + 1;
  }
  if (at_front)
    names.insert(names.begin(), parts.begin(), parts.end());
  else
    names.insert(names.end(), parts.begin(), parts.end());
}

// The root's folder, kept open between the calls of a thread. It is trusted
// without a look at the root's path until a hot-plug (RecheckKernelRoots), or
// until a path fails to open beneath it: then a stat of the root's path tells
// whether it still names the same folder, and a replaced tree is opened anew.
struct RootFolder {
  std::string given;  // the root as the roots name it
  std::string path;   // the same, lexically normal
  Descriptor fd;
  dev_t device = 0;
  ino_t inode = 0;
  bool own_root = false;    // the machine's own "/"
  unsigned checked_at = 0;  // the hot-plug count when the root's path was last looked at
};
thread_local RootFolder cached_root;
std::atomic<unsigned> hotplugs{0};

enum class RootCheck { kTrustKept, kLookAgain };

// The root's folder (borrowed from the cache), or -1 with error set.
// `looked` tells whether the root's path was looked at in this call.
int OpenRoot(const std::filesystem::path& root, RootCheck check, int& error, bool* looked) {
  RootFolder& cache = cached_root;
  const unsigned now_hotplugs = hotplugs.load(std::memory_order_relaxed);
  if (check == RootCheck::kTrustKept && cache.fd.get() >= 0 && cache.given == root.native() &&
      cache.checked_at == now_hotplugs) {
    if (looked) *looked = false;
    return cache.fd.get();
  }
  if (looked) *looked = true;
  const std::string normal = root.lexically_normal().native();
  struct stat now {};
  if (::stat(normal.c_str(), &now) != 0) {
    error = errno;
    return -1;
  }
  if (cache.fd.get() < 0 || cache.path != normal || cache.device != now.st_dev ||
      cache.inode != now.st_ino) {
    Descriptor fd(::open(normal.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat opened {
    }, slash{};
    if (fd.get() < 0 || ::fstat(fd.get(), &opened) != 0 || ::stat("/", &slash) != 0) {
      error = errno;
      return -1;
    }
    cache.path = normal;
    cache.fd = std::move(fd);
    cache.device = opened.st_dev;
    cache.inode = opened.st_ino;
    cache.own_root = opened.st_dev == slash.st_dev && opened.st_ino == slash.st_ino;
  }
  cache.given = root.native();
  cache.checked_at = now_hotplugs;
  return cache.fd.get();
}

// Whether a relative path is as lexically_normal leaves it: names joined by
// single slashes, none of them "." or "..".
bool IsPlainRelative(std::string_view path) {
  if (path.empty()) return false;
  for (std::size_t start = 0; start <= path.size();) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    const std::string_view name = path.substr(start, end - start);
    if (name.empty() || name == "." || name == "..") return false;
    start = end + 1;
  }
  return true;
}

// `path` relative to the root, in `storage` unless it can be a view of `path`
// itself (the common case: a path the roots built, with nothing to normalise).
// Empty when the path leads out of the root.
std::string_view RelativeToRoot(const std::filesystem::path& path, const std::string& root,
                                std::string& storage) {
  std::string_view whole = path.native();
  const std::string_view prefix = !root.empty() && root.back() == '/'
                                      ? std::string_view(root).substr(0, root.size() - 1)
                                      : std::string_view(root);
  if (whole.substr(0, prefix.size()) == prefix && whole.size() > prefix.size() + 1 &&
      whole[prefix.size()] == '/' && IsPlainRelative(whole.substr(prefix.size() + 1)))
    return whole.substr(prefix.size() + 1);
  const std::filesystem::path relative =
      path.lexically_normal().lexically_relative(std::filesystem::path(root));
  if (relative.empty() || *relative.begin() == "..") return {};
  storage = relative.native();
  return storage;
}

bool OnSysfs(int folder) {
  struct statfs info {};
  return ::fstatfs(folder, &info) == 0 && info.f_type == SYSFS_MAGIC;
}

// Opens `relative` with `flags` (O_CLOEXEC, O_NOCTTY, O_NONBLOCK and O_NOFOLLOW
// added) beneath the root's folder. The walk: a stack of the folders entered, so ".." never climbs
// above the root, and links read and spliced in by hand, never followed by the kernel.
int WalkFrom(int root_folder, bool own_root, std::string_view relative, int flags, int& error) {
  const int last_flags = flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW;
  if (!own_root) {
    // Beneath a tree of our own the kernel resolves the same rules in one call:
    // relative links followed while they stay beneath, absolute ones and ".."
    // above the root refused (EXDEV). The walk below stays for the machine's
    // own root, whose links are followed only on sysfs, and for kernels
    // without openat2.
    open_how how{};
    // openat2 refuses flags an O_PATH open cannot use, where openat ignores them.
    const int open_flags = (flags & O_PATH) ? (flags | O_CLOEXEC) : (last_flags & ~O_NOFOLLOW);
    how.flags = static_cast<std::uint64_t>(open_flags);
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    // `relative` ends where its path's text ends, so it is terminated.
    const long fd = ::syscall(SYS_openat2, root_folder, relative.data(), &how, sizeof how);
    if (fd >= 0) return static_cast<int>(fd);
    if (errno != ENOSYS && errno != EPERM) {
      error = errno;
      return -1;
    }
  }
  std::vector<Descriptor> folders;  // entered beneath the root, innermost last
  std::deque<std::string> names;
  AppendNames(relative, names, false);
  int hops = 0;
  while (!names.empty()) {
    const std::string name = std::move(names.front());
    names.pop_front();
    if (name == ".") continue;
    if (name == "..") {
      if (folders.empty()) {
        error = EXDEV;
        return -1;
      }
      folders.pop_back();
      continue;
    }
    const int here = folders.empty() ? root_folder : folders.back().get();
    char target[PATH_MAX];
    const ssize_t length = ::readlinkat(here, name.c_str(), target, sizeof target);
    if (length >= 0) {
      // Sysfs makes relative links only, and only those are followed.
      if (++hops > kMaxLinkHops || length == 0 || length == static_cast<ssize_t>(sizeof target)) {
        error = length == 0 ? ENOENT : ELOOP;
        return -1;
      }
      if (target[0] == '/' || (own_root && !OnSysfs(here))) {
        error = EXDEV;
        return -1;
      }
      AppendNames(std::string_view(target, static_cast<std::size_t>(length)), names, true);
      continue;
    }
    if (errno != EINVAL) {  // EINVAL: it is no link
      error = errno;
      return -1;
    }
    // O_NOFOLLOW: a link put there since readlinkat is refused, not followed.
    const bool last = names.empty();
    const int fd = ::openat(here, name.c_str(),
                            last ? last_flags : O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
      error = errno;
      return -1;
    }
    if (last) return fd;
    folders.emplace_back(fd);
  }
  // The path names a folder on the way (the root itself, or one left by "..").
  const int fd = ::openat(folders.empty() ? root_folder : folders.back().get(), ".", last_flags);
  if (fd < 0) error = errno;
  return fd;
}

// Opens `path` beneath the current root (see WalkFrom). A path that fails to
// open beneath a root kept since an earlier call is tried once more when the
// root's path turns out to name another folder now (the tree was replaced).
int Walk(const std::filesystem::path& path, int flags, int& error) {
  const std::filesystem::path& root = CurrentRoots().root;
  bool looked = false;
  int root_folder = OpenRoot(root, RootCheck::kTrustKept, error, &looked);
  if (root_folder < 0) return -1;
  std::string storage;
  const std::string_view relative = RelativeToRoot(path, cached_root.path, storage);
  if (relative.empty()) {
    error = EXDEV;
    return -1;
  }
  const int fd = WalkFrom(root_folder, cached_root.own_root, relative, flags, error);
  if (fd >= 0 || looked) return fd;
  const int failure = error;
  const dev_t device = cached_root.device;
  const ino_t inode = cached_root.inode;
  root_folder = OpenRoot(root, RootCheck::kLookAgain, error, &looked);
  if (root_folder < 0) return -1;
  if (cached_root.device == device && cached_root.inode == inode) {
    error = failure;
    return -1;
  }
  return WalkFrom(root_folder, cached_root.own_root, relative, flags, error);
}

}  // namespace

KernelFile KernelFileOf(const std::filesystem::path& file) {
  const std::string_view path = file.native();
  const std::string_view name = path.substr(path.rfind('/') + 1);
  if (name == "edid") return KernelFile::kEdid;
  if (name == "modes") return KernelFile::kModes;
  return KernelFile::kAttribute;
}

KernelRootScope::KernelRootScope(const LinuxRoots& roots) : previous_(scoped_roots) {
  scoped_roots = &roots;
}

KernelRootScope::KernelRootScope(LinuxRoots&& roots)
    : owned_(std::move(roots)), previous_(scoped_roots) {
  scoped_roots = &*owned_;
}

KernelRootScope::~KernelRootScope() { scoped_roots = previous_; }

void RecheckKernelRoots() { hotplugs.fetch_add(1, std::memory_order_relaxed); }

const LinuxRoots& CurrentRoots() {
  if (scoped_roots) return *scoped_roots;
  static const LinuxRoots environment = LinuxRootsFromEnvironment();
  return environment;
}

bool ReadKernelFile(const std::filesystem::path& file, KernelFile kind, std::string& contents,
                    int& error) {
  contents.clear();
  const Descriptor fd(Walk(file, O_RDONLY, error));
  if (fd.get() < 0) return false;
  const std::size_t limit = LimitOf(kind);
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) {
    error = errno;
    return false;
  }
  if (!S_ISREG(info.st_mode)) {
    error = EINVAL;
    return false;
  }
  // Sizes say little (sysfs gives 0 or a page): the reading stops at the bound.
  char chunk[4096];
  for (;;) {
    const ssize_t n = ::read(fd.get(), chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = errno;
      contents.clear();
      return false;
    }
    if (n == 0) break;
    if (contents.size() + static_cast<std::size_t>(n) > limit) {
      error = EFBIG;
      contents.clear();
      return false;
    }
    contents.append(chunk, static_cast<std::size_t>(n));
    // A file that gives its size (a fake tree's, a sysfs attribute of a whole
    // page) ends there; no read for the end of the file.
    if (info.st_size > 0 && contents.size() == static_cast<std::size_t>(info.st_size)) break;
  }
  error = 0;
  return true;
}

int OpenDeviceNode(const std::filesystem::path& device, int flags, bool regular_file_allowed,
                   int& error) {
  Descriptor fd(Walk(device, flags, error));
  if (fd.get() < 0) return -1;
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0 ||
      !(S_ISCHR(info.st_mode) || (regular_file_allowed && S_ISREG(info.st_mode)))) {
    error = ENOTTY;
    return -1;
  }
  // Opened without blocking so that a FIFO in its place could not stall the
  // open; transfers on the device wait as it needs.
  const int status = ::fcntl(fd.get(), F_GETFL);
  if (status < 0 || ::fcntl(fd.get(), F_SETFL, status & ~O_NONBLOCK) != 0) {
    error = errno;
    return -1;
  }
  return fd.release();
}

bool IsRegularFile(const std::filesystem::path& path) {
  int error = 0;
  const Descriptor fd(Walk(path, O_PATH, error));
  struct stat info {};
  return fd.get() >= 0 && ::fstat(fd.get(), &info) == 0 && S_ISREG(info.st_mode);
}

bool ListFolder(const std::filesystem::path& folder, std::vector<std::string>& names, int& error) {
  names.clear();
  const int fd = Walk(folder, O_RDONLY | O_DIRECTORY, error);
  if (fd < 0) return false;
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    error = errno;
    ::close(fd);
    return false;
  }
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(dir);
  return true;
}

bool IsFakeTree() {
  int error = 0;
  return OpenRoot(CurrentRoots().root, RootCheck::kTrustKept, error, nullptr) < 0 ||
         !cached_root.own_root;
}

}  // namespace ovra::linux_driver
