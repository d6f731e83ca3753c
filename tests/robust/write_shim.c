/* A disk that fills up, for LD_PRELOAD: writes to files below the folder
 * KSFX_SHIM_DIR share a budget of KSFX_SHIM_BUDGET bytes; once it is spent,
 * every further write there fails with KSFX_SHIM_ERRNO (ENOSPC or EIO). A
 * write that crosses the limit writes what fits and returns the short
 * count, as a disk does. Writes elsewhere (the terminal, pipes, other
 * folders) pass through untouched. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

static char folder[PATH_MAX + 1];  /* KSFX_SHIM_DIR resolved, with a trailing '/'; empty: no shim */
static long long budgetLeft;       /* bytes the folder still takes */
static int failWith;               /* the errno of a write past the budget */

/* Read at the first write; until the folder exists, asked again at each. */
static void ReadSettings(void) {
  static int done;
  if (done) return;
  const char* dir = getenv("KSFX_SHIM_DIR");
  const char* budget = getenv("KSFX_SHIM_BUDGET");
  const char* name = getenv("KSFX_SHIM_ERRNO");
  folder[0] = 0;
  if (!dir || !budget) {
    done = 1;
    return;
  }
  if (!realpath(dir, folder)) {
    folder[0] = 0;
    return;
  }
  done = 1;
  strcat(folder, "/");
  budgetLeft = atoll(budget);
  failWith = name && strcmp(name, "EIO") == 0 ? EIO : ENOSPC;
}

/* Whether fd is a file below the folder. */
static int Watched(int fd) {
  ReadSettings();
  if (!folder[0]) return 0;
  char link[64], path[PATH_MAX];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  ssize_t n = readlink(link, path, sizeof path - 1);
  if (n <= 0) return 0;
  path[n] = 0;
  return strncmp(path, folder, strlen(folder)) == 0;
}

/* How many of count bytes fd may take now: count when unwatched; -1 (errno
 * set) when the budget is spent. */
static ssize_t Allowed(int fd, size_t count) {
  if (count == 0 || !Watched(fd)) return (ssize_t)count;
  if (budgetLeft <= 0) {
    errno = failWith;
    return -1;
  }
  return (ssize_t)((long long)count < budgetLeft ? (long long)count : budgetLeft);
}

static void Spend(int fd, ssize_t written) {
  if (written > 0 && Watched(fd)) budgetLeft -= written;
}

#define REAL(name) ((__typeof__(&name))dlsym(RTLD_NEXT, #name))

ssize_t write(int fd, const void* buffer, size_t count) {
  ssize_t allowed = Allowed(fd, count);
  if (allowed < 0) return -1;
  ssize_t n = REAL(write)(fd, buffer, (size_t)allowed);
  Spend(fd, n);
  return n;
}

ssize_t pwrite(int fd, const void* buffer, size_t count, off_t offset) {
  ssize_t allowed = Allowed(fd, count);
  if (allowed < 0) return -1;
  ssize_t n = REAL(pwrite)(fd, buffer, (size_t)allowed, offset);
  Spend(fd, n);
  return n;
}

ssize_t pwrite64(int fd, const void* buffer, size_t count, off64_t offset) {
  ssize_t allowed = Allowed(fd, count);
  if (allowed < 0) return -1;
  ssize_t n = REAL(pwrite64)(fd, buffer, (size_t)allowed, offset);
  Spend(fd, n);
  return n;
}

/* writev past the budget is cut to the buffers (and part of one) that fit. */
ssize_t writev(int fd, const struct iovec* vectors, int count) {
  size_t total = 0;
  for (int i = 0; i < count; i++) total += vectors[i].iov_len;
  ssize_t allowed = Allowed(fd, total);
  if (allowed < 0) return -1;
  struct iovec cut[IOV_MAX];
  int used = 0;
  for (size_t left = (size_t)allowed; used < count && used < IOV_MAX && left > 0; used++) {
    cut[used] = vectors[used];
    if (cut[used].iov_len > left) cut[used].iov_len = left;
    left -= cut[used].iov_len;
  }
  ssize_t n = REAL(writev)(fd, cut, used);
  Spend(fd, n);
  return n;
}
