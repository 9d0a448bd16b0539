// Makes chosen file and name-lookup calls fail, for tests of error paths a healthy system never
// takes. Preloaded (LD_PRELOAD) into the process under test; each variable names the one path (or
// host) whose calls fail, compared as given:
//   VREX_FAULT_LINK=<path>    link, linkat creating <path>: EPERM
//   VREX_FAULT_RENAME=<path>  rename, renameat, renameat2 from or to <path>: EACCES
//   VREX_FAULT_REMOVE=<path>  unlink, unlinkat, remove, rmdir of <path>: EBUSY
//   VREX_FAULT_LOOKUP=<host>  getaddrinfo of <host>: EAI_NONAME
//   VREX_FAULT_OPEN=<path>    open of <path>, or openat of a name whose directory and name
//                             make <path>, or faccessat of it: EACCES, what an unreadable (or
//                             unwritable) file or directory gives a process that is not root
//   VREX_FAULT_SWAP=<path>    the first open of <path> (as VREX_FAULT_OPEN finds it) first
//   VREX_FAULT_SWAP_WITH=<other>  exchanges <path> and <other> (renameat2 RENAME_EXCHANGE), then
//                             opens: what the path names changes between a listing and the open
//   VREX_FAULT_SWAP_SKIP=<n>  ... or the first open after <n> opens of <path> left alone
//   VREX_FAULT_SPAWN_SWAP=<path>  the first posix_spawn first exchanges <path> and
//                             VREX_FAULT_SWAP_WITH: a file is replaced after it was looked at,
//                             just before a child that uses it starts
//   VREX_FAULT_GONE=<path>    the first open of <path> (as VREX_FAULT_OPEN finds it) first
//                             removes it: a file listed, then removed before it is read
//   VREX_FAULT_GONE_AT=<other>  ... or the first open of <other> removes <path> instead
//   VREX_FAULT_GONE_FIFO=1    ... and puts a FIFO in its place
//   VREX_FAULT_REWRITE=<path> after the first read from <path>, every byte of the file is
//                             rewritten ("N") and its modification time set an hour back, so a
//                             rewrite is seen whatever the clock's grain: the rest of the reads
//                             get the new bytes
//   VREX_FAULT_FULL=<dir>     write to a file directly in <dir> (the descriptor's path, as the
//                             system resolves it): ENOSPC, what a full disk gives
//   VREX_FAULT_NO_TMPFILE=1   openat with O_TMPFILE: EOPNOTSUPP, as on a file system without
//                             unnamed files
//   VREX_FAULT_CASEFOLD=<dir> a name directly in <dir> (whose directory, as the system
//                             resolves it, is <dir>) is looked up, made, linked, renamed and
//                             removed in lower case: a folder that ignores case, where
//                             "Model.bin" and "model.bin" are one file
//   VREX_FAULT_LOG=<file>     gets a line "<call> <path>" for every failure made, so a test can
//                             count the attempts
// A trace of the steps that make a file durable, for tests of their order (nothing fails):
//   VREX_FAULT_TRACE=<file>   gets a line for every fsync that succeeds ("fsync <path>", the
//                             descriptor's path as /proc/self/fd shows it) and every rename that
//                             succeeds ("rename <from> <to>", made absolute), in the order made
//   VREX_FAULT_TRACE_WATCH=<path>  adds a line "absent <path>" after every rename that leaves no
//                             file of that name
//   VREX_FAULT_TRACE_LINKS=1  adds a line for every link made ("link <to>", made absolute) and
//                             every one refused because the name exists ("link <to>: exists")
// Holding a process between two steps, so that another one can run meanwhile:
//   VREX_FAULT_HOLD_RENAME=<path>  a rename from or to <path> waits until the file named by
//   VREX_FAULT_HOLD_GATE=<file>    exists, after making "<file>.waiting" to say that it waits
// Every other call goes to the next definition (the C library's).
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <spawn.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

static int IsSet(const char* variable) {
  const char* value = getenv(variable);
  return value != NULL && value[0] != '\0';
}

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

static const char* Folded(int dir, const char* path, char* out, size_t size);

// The trace and the hold.

// Straight to the kernel, as the log.
static void Append(const char* file, const char* text) {
  int fd =
      (int)syscall(SYS_openat, AT_FDCWD, file, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  (void)syscall(SYS_write, fd, text, strlen(text));
  close(fd);
}

// The absolute path of `path` taken relative to the directory descriptor `dir`.
static void AbsolutePath(int dir, const char* path, char* out, size_t size) {
  char base[4096] = "";
  if (path[0] != '/') {
    char link[64];
    if (dir == AT_FDCWD) {
      snprintf(link, sizeof link, "/proc/self/cwd");
    } else {
      snprintf(link, sizeof link, "/proc/self/fd/%d", dir);
    }
    ssize_t n = readlink(link, base, sizeof base - 1);
    base[n > 0 ? n : 0] = '\0';
  }
  snprintf(out, size, "%s%s%s", base, base[0] != '\0' ? "/" : "", path);
}

static void Trace(const char* line) {
  const char* file = getenv("VREX_FAULT_TRACE");
  if (file != NULL && file[0] != '\0') Append(file, line);
}

static void TraceRename(int from_dir, const char* from, int to_dir, const char* to) {
  const char* file = getenv("VREX_FAULT_TRACE");
  if (file == NULL || file[0] == '\0') return;
  char line[8400], from_path[4100], to_path[4100];
  AbsolutePath(from_dir, from, from_path, sizeof from_path);
  AbsolutePath(to_dir, to, to_path, sizeof to_path);
  snprintf(line, sizeof line, "rename %s %s\n", from_path, to_path);
  Trace(line);
  const char* watched = getenv("VREX_FAULT_TRACE_WATCH");
  struct stat st;
  if (watched != NULL && watched[0] != '\0' && lstat(watched, &st) != 0) {
    snprintf(line, sizeof line, "absent %s\n", watched);
    Trace(line);
  }
}

// Waits (a bounded while) for the gate when a rename touches the held path.
static void Hold(const char* from, const char* to) {
  const char* gate = getenv("VREX_FAULT_HOLD_GATE");
  if (gate == NULL || gate[0] == '\0') return;
  if (!Matches("VREX_FAULT_HOLD_RENAME", from) && !Matches("VREX_FAULT_HOLD_RENAME", to)) return;
  char waiting[4200];
  snprintf(waiting, sizeof waiting, "%s.waiting", gate);
  Append(waiting, "");
  struct stat st;
  const struct timespec pause = {0, 10 * 1000 * 1000};
  for (int i = 0; i < 12000 && stat(gate, &st) != 0; ++i) nanosleep(&pause, NULL);
}

// The result of a rename, traced when it succeeded.
static int Renamed(int rc, int from_dir, const char* from, int to_dir, const char* to) {
  if (rc == 0) TraceRename(from_dir, from, to_dir, to);
  return rc;
}

int fsync(int fd) {
  const int rc = NEXT(fsync)(fd);
  if (rc == 0 && getenv("VREX_FAULT_TRACE") != NULL) {
    char link[64], path[4100] = "", line[4200];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t n = readlink(link, path, sizeof path - 1);
    path[n > 0 ? n : 0] = '\0';
    snprintf(line, sizeof line, "fsync %s\n", path);
    Trace(line);
  }
  return rc;
}

// The result of a link, traced when it was made or the name was taken.
static int Linked(int rc, int to_dir, const char* to) {
  if (!IsSet("VREX_FAULT_TRACE_LINKS")) return rc;
  const int err = errno;
  if (rc == 0 || err == EEXIST) {
    char line[4200], path[4100];
    AbsolutePath(to_dir, to, path, sizeof path);
    snprintf(line, sizeof line, "link %s%s\n", path, rc == 0 ? "" : ": exists");
    Trace(line);
  }
  errno = err;
  return rc;
}

int link(const char* from, const char* to) {
  if (Fault("VREX_FAULT_LINK", "link", to, EPERM)) return -1;
  return Linked(NEXT(link)(from, to), AT_FDCWD, to);
}

int linkat(int from_dir, const char* from, int to_dir, const char* to, int flags) {
  if (Fault("VREX_FAULT_LINK", "link", to, EPERM)) return -1;
  char folded_from[4096], folded_to[4096];
  const char* folded = Folded(to_dir, to, folded_to, sizeof folded_to);
  return Linked(NEXT(linkat)(from_dir, Folded(from_dir, from, folded_from, sizeof folded_from),
                             to_dir, folded, flags),
                to_dir, to);
}

int rename(const char* from, const char* to) {
  if (Fault("VREX_FAULT_RENAME", "rename", from, EACCES) ||
      Fault("VREX_FAULT_RENAME", "rename", to, EACCES)) {
    return -1;
  }
  Hold(from, to);
  return Renamed(NEXT(rename)(from, to), AT_FDCWD, from, AT_FDCWD, to);
}

int renameat(int from_dir, const char* from, int to_dir, const char* to) {
  if (Fault("VREX_FAULT_RENAME", "rename", from, EACCES) ||
      Fault("VREX_FAULT_RENAME", "rename", to, EACCES)) {
    return -1;
  }
  Hold(from, to);
  char folded_from[4096], folded_to[4096];
  from = Folded(from_dir, from, folded_from, sizeof folded_from);
  to = Folded(to_dir, to, folded_to, sizeof folded_to);
  return Renamed(NEXT(renameat)(from_dir, from, to_dir, to), from_dir, from, to_dir, to);
}

int renameat2(int from_dir, const char* from, int to_dir, const char* to, unsigned flags) {
  if (Fault("VREX_FAULT_RENAME", "rename", from, EACCES) ||
      Fault("VREX_FAULT_RENAME", "rename", to, EACCES)) {
    return -1;
  }
  Hold(from, to);
  char folded_from[4096], folded_to[4096];
  from = Folded(from_dir, from, folded_from, sizeof folded_from);
  to = Folded(to_dir, to, folded_to, sizeof folded_to);
  return Renamed(NEXT(renameat2)(from_dir, from, to_dir, to, flags), from_dir, from, to_dir, to);
}

int unlink(const char* path) {
  if (Fault("VREX_FAULT_REMOVE", "remove", path, EBUSY)) return -1;
  return NEXT(unlink)(path);
}

int unlinkat(int dir, const char* path, int flags) {
  if (Fault("VREX_FAULT_REMOVE", "remove", path, EBUSY)) return -1;
  char folded[4096];
  return NEXT(unlinkat)(dir, Folded(dir, path, folded, sizeof folded), flags);
}

int remove(const char* path) {
  if (Fault("VREX_FAULT_REMOVE", "remove", path, EBUSY)) return -1;
  return NEXT(remove)(path);
}

int rmdir(const char* path) {
  if (Fault("VREX_FAULT_REMOVE", "remove", path, EBUSY)) return -1;
  return NEXT(rmdir)(path);
}

// The path `path` names relative to the directory `dir` (as given when absolute, or relative to
// the working directory); empty when it can't be told.
static void Resolve(int dir, const char* path, char* out, size_t size) {
  out[0] = '\0';
  if (path == NULL) return;
  if (path[0] == '/' || dir == AT_FDCWD) {
    snprintf(out, size, "%s", path);
    return;
  }
  char link[64];
  snprintf(link, sizeof link, "/proc/self/fd/%d", dir);
  ssize_t n = readlink(link, out, size - 1);
  if (n <= 0) {
    out[0] = '\0';
    return;
  }
  out[n] = '\0';
  snprintf(out + n, size - (size_t)n, "%s%s", out[n - 1] == '/' ? "" : "/", path);
}

// `path` (relative to `dir`) as the folder VREX_FAULT_CASEFOLD names keeps it: its last
// component in lower case (ASCII) when it lies directly in that folder, in `out`; otherwise
// `path` itself.
static const char* Folded(int dir, const char* path, char* out, size_t size) {
  if (!IsSet("VREX_FAULT_CASEFOLD") || path == NULL || path[0] == '\0') return path;
  char full[4096];
  Resolve(dir, path, full, sizeof full);
  char* slash = strrchr(full, '/');
  if (slash == NULL) return path;
  *slash = '\0';
  if (!Matches("VREX_FAULT_CASEFOLD", full)) return path;
  snprintf(out, size, "%s", path);
  const char* last = strrchr(out, '/');
  for (char* c = last != NULL ? (char*)last + 1 : out; *c != '\0'; ++c) {
    if (*c >= 'A' && *c <= 'Z') *c = (char)(*c - 'A' + 'a');
  }
  return out;
}

// Exchanges `path` and the file VREX_FAULT_SWAP_WITH names.
static void SwapWithOther(const char* path) {
  Log("swap", path);
  syscall(SYS_renameat2, AT_FDCWD, getenv("VREX_FAULT_SWAP_WITH"), AT_FDCWD, path, RENAME_EXCHANGE);
}

// Before the first open of the path VREX_FAULT_SWAP names: puts the other file in its place.
static void SwapOnce(const char* path) {
  static int opened = 0;
  if (!Matches("VREX_FAULT_SWAP", path)) return;
  const char* skip = getenv("VREX_FAULT_SWAP_SKIP");
  if (__atomic_fetch_add(&opened, 1, __ATOMIC_SEQ_CST) != (skip != NULL ? atoi(skip) : 0)) return;
  SwapWithOther(path);
}

// Before the first open of the path VREX_FAULT_GONE_AT (or else VREX_FAULT_GONE) names: removes
// the file VREX_FAULT_GONE names, or puts a FIFO in its place.
static void GoneOnce(const char* path) {
  static int gone = 0;
  const char* trigger = IsSet("VREX_FAULT_GONE_AT") ? "VREX_FAULT_GONE_AT" : "VREX_FAULT_GONE";
  if (!Matches(trigger, path) || __atomic_exchange_n(&gone, 1, __ATOMIC_SEQ_CST)) return;
  const char* victim = getenv("VREX_FAULT_GONE");
  Log("gone", victim);
  syscall(SYS_unlinkat, AT_FDCWD, victim, 0);
  if (IsSet("VREX_FAULT_GONE_FIFO")) syscall(SYS_mknodat, AT_FDCWD, victim, S_IFIFO | 0600, 0);
}

// The checks made before an open of `path` (relative to `dir`): 1 when it is to fail.
static int BeforeOpen(int dir, const char* path) {
  if (!IsSet("VREX_FAULT_OPEN") && !IsSet("VREX_FAULT_SWAP") && !IsSet("VREX_FAULT_GONE")) return 0;
  char full[4096];
  Resolve(dir, path, full, sizeof full);
  SwapOnce(full);
  if (IsSet("VREX_FAULT_GONE")) GoneOnce(full);
  return Fault("VREX_FAULT_OPEN", "open", full, EACCES);
}

// open and open64 alike; the mode is read only when a file may be made, as the C library does.
// O_TMPFILE holds O_DIRECTORY's bit: only all of it means a file is made.
static int MakesAFile(int flags) {
  return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
}

static int OpenOrFault(const char* next, const char* path, int flags, va_list args) {
  const mode_t mode = MakesAFile(flags) ? (mode_t)va_arg(args, int) : 0;
  if (BeforeOpen(AT_FDCWD, path)) return -1;
  int (*call)(const char*, int, ...) = (int (*)(const char*, int, ...))dlsym(RTLD_NEXT, next);
  return call(path, flags, mode);
}

static int OpenatOrFault(const char* next, int dir, const char* path, int flags, va_list args) {
  const mode_t mode = MakesAFile(flags) ? (mode_t)va_arg(args, int) : 0;
  if ((flags & O_TMPFILE) == O_TMPFILE &&
      Fault("VREX_FAULT_NO_TMPFILE", "tmpfile", "1", EOPNOTSUPP)) {
    return -1;
  }
  if (BeforeOpen(dir, path)) return -1;
  int (*call)(int, const char*, int, ...) =
      (int (*)(int, const char*, int, ...))dlsym(RTLD_NEXT, next);
  char folded[4096];
  return call(dir, Folded(dir, path, folded, sizeof folded), flags, mode);
}

int fstatat(int dir, const char* path, struct stat* st, int flags) {
  char folded[4096];
  return NEXT(fstatat)(dir, Folded(dir, path, folded, sizeof folded), st, flags);
}

int faccessat(int dir, const char* path, int mode, int flags) {
  if (IsSet("VREX_FAULT_OPEN")) {
    char full[4096];
    Resolve(dir, path, full, sizeof full);
    if (Fault("VREX_FAULT_OPEN", "access", full, EACCES)) return -1;
  }
  char folded[4096];
  return NEXT(faccessat)(dir, Folded(dir, path, folded, sizeof folded), mode, flags);
}

int mkdirat(int dir, const char* path, mode_t mode) {
  char folded[4096];
  return NEXT(mkdirat)(dir, Folded(dir, path, folded, sizeof folded), mode);
}

int openat(int dir, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const int fd = OpenatOrFault("openat", dir, path, flags, args);
  va_end(args);
  return fd;
}

int openat64(int dir, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const int fd = OpenatOrFault("openat64", dir, path, flags, args);
  va_end(args);
  return fd;
}

// After the first read from the file VREX_FAULT_REWRITE names: another program rewrites it.
static void RewriteOnce(int fd) {
  static int rewritten = 0;
  if (!IsSet("VREX_FAULT_REWRITE") || __atomic_load_n(&rewritten, __ATOMIC_SEQ_CST)) return;
  char path[4096];
  Resolve(fd, "", path, sizeof path);
  size_t n = strlen(path);
  if (n > 1 && path[n - 1] == '/') path[n - 1] = '\0';  // Resolve joined an empty name
  if (!Matches("VREX_FAULT_REWRITE", path)) return;
  if (__atomic_exchange_n(&rewritten, 1, __ATOMIC_SEQ_CST)) return;
  Log("rewrite", path);
  int out = (int)syscall(SYS_openat, AT_FDCWD, path, O_WRONLY | O_CLOEXEC);
  if (out < 0) return;
  struct stat st;
  if (fstat(out, &st) == 0) {
    char bytes[4096];
    memset(bytes, 'N', sizeof bytes);
    for (off_t at = 0; at < st.st_size; at += (off_t)sizeof bytes) {
      size_t length =
          (size_t)(st.st_size - at) < sizeof bytes ? (size_t)(st.st_size - at) : sizeof bytes;
      if (pwrite(out, bytes, length, at) < 0) break;
    }
    struct timespec times[2] = {{0, UTIME_OMIT}, {st.st_mtim.tv_sec - 3600, 0}};
    futimens(out, times);
  }
  close(out);
}

ssize_t read(int fd, void* data, size_t size) {
  ssize_t n = NEXT(read)(fd, data, size);
  if (n > 0) RewriteOnce(fd);
  return n;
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

int posix_spawn(pid_t* pid, const char* path, const posix_spawn_file_actions_t* actions,
                const posix_spawnattr_t* attributes, char* const argv[], char* const envp[]) {
  static int spawned = 0;
  if (IsSet("VREX_FAULT_SPAWN_SWAP") && !__atomic_exchange_n(&spawned, 1, __ATOMIC_SEQ_CST)) {
    SwapWithOther(getenv("VREX_FAULT_SPAWN_SWAP"));
  }
  return NEXT(posix_spawn)(pid, path, actions, attributes, argv, envp);
}
