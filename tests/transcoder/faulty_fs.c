/* A file system for tests that shows one file whose bytes cannot be read from a given offset on:
 * a disk that fails part-way through a file.
 *
 *   faulty_fs FILE FAIL_AT MOUNTPOINT
 *
 * MOUNTPOINT then holds one read-only file named as FILE, with FILE's bytes; reading any byte at
 * or after FAIL_AT fails with EIO. Runs in the foreground until SIGTERM, then unmounts. Reads go
 * past the page cache (direct I/O), so every read of the program under test reaches this one. */
#define FUSE_USE_VERSION 31

#include <fuse.h>

#include <errno.h>
#include <fcntl.h>
#include <libgen.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static int backing = -1;
static off_t failAt = 0;
static off_t size = 0;
static char name[256];

static int isTheFile(const char* path) {
    return path[0] == '/' && strcmp(path + 1, name) == 0;
}

static int getattrOp(const char* path, struct stat* st, struct fuse_file_info* fi) {
    (void)fi;
    memset(st, 0, sizeof *st);
    if (strcmp(path, "/") == 0) {
        st->st_mode = S_IFDIR | 0555;
        st->st_nlink = 2;
        return 0;
    }
    if (!isTheFile(path)) return -ENOENT;
    st->st_mode = S_IFREG | 0444;
    st->st_nlink = 1;
    st->st_size = size;
    return 0;
}

static int readdirOp(const char* path, void* buffer, fuse_fill_dir_t fill, off_t offset,
                     struct fuse_file_info* fi, enum fuse_readdir_flags flags) {
    (void)offset;
    (void)fi;
    (void)flags;
    if (strcmp(path, "/") != 0) return -ENOENT;
    fill(buffer, ".", NULL, 0, 0);
    fill(buffer, "..", NULL, 0, 0);
    fill(buffer, name, NULL, 0, 0);
    return 0;
}

static int openOp(const char* path, struct fuse_file_info* fi) {
    if (!isTheFile(path)) return -ENOENT;
    if ((fi->flags & O_ACCMODE) != O_RDONLY) return -EACCES;
    fi->direct_io = 1;
    return 0;
}

static int readOp(const char* path, char* buffer, size_t count, off_t offset,
                  struct fuse_file_info* fi) {
    (void)fi;
    if (!isTheFile(path)) return -ENOENT;
    if (offset >= failAt) return -EIO;
    if (offset + (off_t)count > failAt) count = (size_t)(failAt - offset);
    const ssize_t got = pread(backing, buffer, count, offset);
    return got < 0 ? -errno : (int)got;
}

static const struct fuse_operations operations = {
    .getattr = getattrOp,
    .open = openOp,
    .read = readOp,
    .readdir = readdirOp,
};

int main(int argc, char** argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: faulty_fs FILE FAIL_AT MOUNTPOINT\n");
        return 2;
    }
    backing = open(argv[1], O_RDONLY | O_CLOEXEC);
    struct stat info;
    if (backing < 0 || fstat(backing, &info) != 0) {
        perror(argv[1]);
        return 1;
    }
    size = info.st_size;
    failAt = (off_t)strtoll(argv[2], NULL, 10);
    char* copy = strdup(argv[1]);
    snprintf(name, sizeof name, "%s", basename(copy));
    free(copy);
    char* fuseArgs[] = {argv[0], "-f", "-s", "-o", "ro,fsname=faulty_fs", argv[3], NULL};
    return fuse_main(6, fuseArgs, &operations, NULL);
}
