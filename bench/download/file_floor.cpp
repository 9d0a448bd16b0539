// download-file-floor: what the small-file case costs the file system alone, the floor under
// any client's CPU time. It makes the files the small case's stream holds (the same names, sizes
// and directories) the way the client must, so that no partial file ever has its final name:
// each file made without a name (O_TMPFILE), written and linked under its name; where the file
// system has no unnamed files, under a temporary name and renamed. One thread, nothing else: no
// network, no parsing, no hand-over. See run.sh.
//   download-file-floor <dir> <files> <file bytes> <files per directory>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

[[noreturn]] void Die(const std::string& what) {
  std::fprintf(stderr, "download-file-floor: %s: %s\n", what.c_str(), std::strerror(errno));
  std::exit(1);
}

// Links the unnamed file `fd` as `name` in `dir`: by the descriptor, else through /proc.
bool Link(int fd, int dir, const char* name) {
  if (::linkat(fd, "", dir, name, AT_EMPTY_PATH) == 0) return true;
  char path[64];
  std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
  return ::linkat(AT_FDCWD, path, dir, name, AT_SYMLINK_FOLLOW) == 0;
}

void MakeFile(int dir, const char* name, const std::string& bytes) {
  int fd = ::openat(dir, ".", O_WRONLY | O_TMPFILE | O_CLOEXEC, 0644);
  const bool unnamed = fd >= 0;
  std::string temporary;
  if (!unnamed) {
    temporary = std::string(".") + name + ".partial";
    fd = ::openat(dir, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                  0644);
    if (fd < 0) Die(std::string("open ") + name);
  }
  if (!bytes.empty() && ::write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size())) {
    Die(std::string("write ") + name);
  }
  if (unnamed) {
    if (!Link(fd, dir, name)) Die(std::string("link ") + name);
  } else if (::renameat2(dir, temporary.c_str(), dir, name, RENAME_NOREPLACE) != 0) {
    Die(std::string("rename ") + name);
  }
  if (::close(fd) != 0) Die(std::string("close ") + name);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: download-file-floor <dir> <files> <file bytes> <per dir>\n");
    return 2;
  }
  const long files = std::atol(argv[2]);
  const std::string bytes(std::strtoul(argv[3], nullptr, 10), 'x');
  const long perDir = std::atol(argv[4]);
  ::mkdir(argv[1], 0755);
  const int root = ::open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (root < 0) Die(std::string("open ") + argv[1]);
  int dir = root;
  char name[32];
  for (long k = 0; k < files; ++k) {
    // As the fake service names them: "%05d/%07d.bin", or "%07d.bin" without directories.
    if (perDir > 0 && k % perDir == 0) {
      std::snprintf(name, sizeof name, "%05ld", k / perDir);
      if (::mkdirat(root, name, 0755) != 0 && errno != EEXIST) Die(std::string("mkdir ") + name);
      if (dir != root) ::close(dir);
      dir = ::openat(root, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (dir < 0) Die(std::string("open ") + name);
    }
    std::snprintf(name, sizeof name, "%07ld.bin", k);
    MakeFile(dir, name, bytes);
  }
  return 0;
}
