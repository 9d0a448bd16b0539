// Makes chosen file and name-lookup calls fail, for tests of error paths a healthy system never
// takes. Preloaded (LD_PRELOAD) into the process under test; each variable names the one path (or
// host) whose calls fail, compared as given:
//   VREX_FAULT_LINK=<path>    link, linkat creating <path>: EPERM
//   VREX_FAULT_RENAME=<path>  rename, renameat, renameat2 from or to <path>: EACCES
//   VREX_FAULT_REMOVE=<path>  unlink, unlinkat, remove, rmdir of <path>: EBUSY
//   VREX_FAULT_LOOKUP=<host>  getaddrinfo of <host>: EAI_NONAME
//   VREX_FAULT_OPEN=<path>    open of <path> (as named, not relative to a directory): EACCES,
//                             what an unreadable file gives a process that is not root
//   VREX_FAULT_FULL=<dir>     write to a file directly in <dir> (the descriptor's path, as the
//                             system resolves it): ENOSPC, what a full disk gives
//   VREX_FAULT_NO_TMPFILE=1   openat with O_TMPFILE: EOPNOTSUPP, as on a file system without
//                             unnamed files
//   VREX_FAULT_LOG=<file>     gets a line "<call> <path>" for every failure made, so a test can
//                             count the attempts
// Every other call goes to the next definition (the C library's).
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

static int Matches(const char* variable, const char* path) {
  const char* chosen = getenv(variable);
  return chosen != NULL && chosen[0] != '\0' && path != NULL && strcmp(chosen, path) == 0;
}

static void Log(const char* call, const char* path) {
  const char* file = getenv("VREX_FAULT_LOG");
  if (file == NULL || file[0] == '\0') return;
  char line[4200];
  int n = snprintf(line, sizeof line, "%s %s\n", call, path);
  if (n < 0) return;
  if ((size_t)n >= sizeof line) n = (int)sizeof line - 1;
  // Straight to the kernel: the log must not go through the calls this file replaces.
  int fd =
      (int)syscall(SYS_openat, AT_FDCWD, file, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  (void)syscall(SYS_write, fd, line, (size_t)n);
  close(fd);
}

// Fails the call with `err` when `path` is the one `variable` names.
static int Fault(const char* variable, const char* call, const char* path, int err) {
  if (!Matches(variable, path)) return 0;
  Log(call, path);
  errno = err;
  return 1;
}

#define NEXT(name) ((__typeof__(&name))dlsym(RTLD_NEXT, #name))

int link(const char* from, const char* to) {
  if (Fault("VREX_FAULT_LINK", "link", to, EPERM)) return -1;
  return NEXT(link)(from, to);
}

int linkat(int from_dir, const char* from, int to_dir, const char* to, int flags) {
  if (Fault("VREX_FAULT_LINK", "link", to, EPERM)) return -1;
  return NEXT(linkat)(from_dir, from, to_dir, to, flags);
}

int rename(const char* from, const char* to) {
  if (Fault("VREX_FAULT_RENAME", "rename", from, EACCES) ||
      Fault("VREX_FAULT_RENAME", "rename", to, EACCES)) {
    return -1;
  }
  return NEXT(rename)(from, to);
}

int renameat(int from_dir, const char* from, int to_dir, const char* to) {
  if (Fault("VREX_FAULT_RENAME", "rename", from, EACCES) ||
      Fault("VREX_FAULT_RENAME", "rename", to, EACCES)) {
    return -1;
  }
  return NEXT(renameat)(from_dir, from, to_dir, to);
}

int renameat2(int from_dir, const char* from, int to_dir, const char* to, unsigned flags) {
  if (Fault("VREX_FAULT_RENAME", "rename", from, EACCES) ||
      Fault("VREX_FAULT_RENAME", "rename", to, EACCES)) {
    return -1;
  }
  return NEXT(renameat2)(from_dir, from, to_dir, to, flags);
}

int unlink(const char* path) {
  if (Fault("VREX_FAULT_REMOVE", "remove", path, EBUSY)) return -1;
  return NEXT(unlink)(path);
}

int unlinkat(int dir, const char* path, int flags) {
  if (Fault("VREX_FAULT_REMOVE", "remove", path, EBUSY)) return -1;
  return NEXT(unlinkat)(dir, path, flags);
}

int remove(const char* path) {
  if (Fault("VREX_FAULT_REMOVE", "remove", path, EBUSY)) return -1;
  return NEXT(remove)(path);
}

int rmdir(const char* path) {
  if (Fault("VREX_FAULT_REMOVE", "remove", path, EBUSY)) return -1;
  return NEXT(rmdir)(path);
}

// open and open64 alike; the mode is read only when a file may be made, as the C library does.
static int OpenOrFault(const char* next, const char* path, int flags, va_list args) {
  const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) != 0 ? (mode_t)va_arg(args, int) : 0;
  if (Fault("VREX_FAULT_OPEN", "open", path, EACCES)) return -1;
  int (*call)(const char*, int, ...) = (int (*)(const char*, int, ...))dlsym(RTLD_NEXT, next);
  return call(path, flags, mode);
}

int open(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const int fd = OpenOrFault("open", path, flags, args);
  va_end(args);
  return fd;
}

int open64(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const int fd = OpenOrFault("open64", path, flags, args);
  va_end(args);
  return fd;
}

// openat and openat64 alike, as open above.
static int OpenAtOrFault(const char* next, int dir, const char* path, int flags, va_list args) {
  // O_TMPFILE holds O_DIRECTORY's bit: only all of it means a file is made.
  const int makes = (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
  const mode_t mode = makes ? (mode_t)va_arg(args, int) : 0;
  if ((flags & O_TMPFILE) == O_TMPFILE &&
      Fault("VREX_FAULT_NO_TMPFILE", "tmpfile", "1", EOPNOTSUPP)) {
    return -1;
  }
  int (*call)(int, const char*, int, ...) =
      (int (*)(int, const char*, int, ...))dlsym(RTLD_NEXT, next);
  return call(dir, path, flags, mode);
}

int openat(int dir, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const int fd = OpenAtOrFault("openat", dir, path, flags, args);
  va_end(args);
  return fd;
}

int openat64(int dir, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const int fd = OpenAtOrFault("openat64", dir, path, flags, args);
  va_end(args);
  return fd;
}

int getaddrinfo(const char* host, const char* service, const struct addrinfo* hints,
                struct addrinfo** result) {
  if (Matches("VREX_FAULT_LOOKUP", host)) {
    Log("lookup", host);
    return EAI_NONAME;
  }
  return NEXT(getaddrinfo)(host, service, hints, result);
}

// The directory of the regular file open as `fd`, into `dir`; 0 when it is not one.
static int DirectoryOfFile(int fd, char* dir, size_t size) {
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  char link[64];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  ssize_t n = readlink(link, dir, size - 1);
  if (n <= 0) return 0;
  dir[n] = '\0';
  char* slash = strrchr(dir, '/');
  if (slash == NULL) return 0;
  *slash = '\0';
  return 1;
}

ssize_t write(int fd, const void* data, size_t length) {
  const char* full = getenv("VREX_FAULT_FULL");
  if (full != NULL && full[0] != '\0') {
    char dir[4096];
    if (DirectoryOfFile(fd, dir, sizeof dir) && Fault("VREX_FAULT_FULL", "write", dir, ENOSPC)) {
      return -1;
    }
  }
  return NEXT(write)(fd, data, length);
}
