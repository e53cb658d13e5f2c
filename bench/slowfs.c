// slowfs: the benchmark's slow share. A passthrough file system that shows
// SOURCE at MOUNTPOINT and holds every request the kernel sends it for a
// fixed time before answering, as a round trip to a file server takes, and
// counts the requests by kind. The kernel is told to cache no name and no
// attribute (both time out at once), as a cautious network client behaves,
// so every lookup and attribute fetch a program makes is a request; nor any
// data: every read and write goes to the server as it is made, as a client
// without a lease does on a file that others have open too.
//
// Usage: slowfs [--delay-us N] [--counts FILE] SOURCE MOUNTPOINT
//
// It runs in the foreground until the file system is unmounted
// (fusermount3 -u MOUNTPOINT, or umount as root), then writes one line
// "kind count" for every kind of request it answered to FILE (default:
// standard error). Forgets are counted but not delayed: the kernel expects
// no answer to them. One request at a time, as one client's requests on one
// connection.
#define _GNU_SOURCE
#define FUSE_USE_VERSION 34

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <fuse_lowlevel.h>
#include <limits.h>
#include <linux/fuse.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <time.h>
#include <unistd.h>

// One entry the kernel knows: an O_PATH descriptor of the underlying file,
// found again by device and inode, freed when the kernel forgets it.
struct node {
    // Links of one circular list through root, which serves as head and end mark, so adding and
    // removing need no case for an empty list.
    struct node *next, *prev;
    // Owned by the node and closed in forget_node. While it is open the file's inode lives on even
    // if unlinked, so its number cannot pass to another file and dev with ino stays a valid key.
    int fd;
    dev_t dev;
    ino_t ino;
    // Entry replies the kernel has not yet forgotten; the node's address is the kernel's inode
    // number, so freeing it earlier would leave the kernel with a dangling pointer.
    uint64_t lookups;
};

// The fixed node for SOURCE, which is never freed. Its fd stays -1 until main opens SOURCE, which
// has to happen before a request is served.
static struct node root = {&root, &root, -1, 0, 0, 1};

// FUSE_ROOT_ID is the one number the kernel uses without being given it; the others are node
// addresses that fill_entry handed out.
static struct node *node_of(fuse_ino_t ino) {
    return ino == FUSE_ROOT_ID ? &root : (struct node *)(uintptr_t)ino;
}

// The node's file through /proc, for the calls that take a path.
static const char *path_of(const struct node *n, char buffer[static 64]) {
    // The prefix takes 14 characters, an int at most 11 and the terminator one, 26 in all, so 64
    // bytes cannot truncate the path.
    snprintf(buffer, 64, "/proc/self/fd/%d", n->fd);
    return buffer;
}

// Resolves name under parent to a node and takes one lookup on it, returning 0 or an errno value.
// A second lookup of the same file, also by another hard link, finds the same node: two lookups
// give one node with lookups 2, and a forget of 2 frees it. On failure no lookup is taken and no
// descriptor stays open.
static int fill_entry(struct node *parent, const char *name, struct fuse_entry_param *e) {
    memset(e, 0, sizeof *e);
    // O_PATH needs no read permission on the file and does not block on a FIFO; with O_NOFOLLOW a
    // symbolic link is opened itself, so that the kernel can ask for its target.
    const int fd = openat(parent->fd, name, O_PATH | O_NOFOLLOW);
    if (fd < 0) return errno;
    if (fstatat(fd, "", &e->attr, AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW) != 0) {
        // Saved first because close may change errno.
        const int error = errno;
        close(fd);
        return error;
    }
    // The walk starts after root and stops on reaching it again, so the zero dev and ino in root
    // are never compared.
    struct node *n = root.next;
    while (n != &root && (n->dev != e->attr.st_dev || n->ino != e->attr.st_ino)) n = n->next;
    if (n == &root) {
        n = calloc(1, sizeof *n);
        if (n == NULL) {
            close(fd);
            return ENOMEM;
        }
        n->fd = fd;
        n->dev = e->attr.st_dev;
        n->ino = e->attr.st_ino;
        n->next = root.next;
        n->prev = &root;
        root.next->prev = n;
        root.next = n;
    } else {
        // The known node already holds a descriptor of this file, so the new one is surplus.
        close(fd);
    }
    // Must happen once for each entry sent to the kernel, since the kernel later gives back
    // exactly as many in its forgets.
    n->lookups++;
    e->ino = (fuse_ino_t)(uintptr_t)n;
    e->attr_timeout = 0;   // nothing cached: every attribute is asked for
    e->entry_timeout = 0;  // and every name looked up again
    return 0;
}

// Answers with a node on which fill_entry has just taken a lookup, or with the error, in which
// case the kernel has nothing to forget.
static void reply_entry(fuse_req_t req, struct node *parent, const char *name) {
    struct fuse_entry_param e;
    const int error = fill_entry(parent, name, &e);
    if (error != 0) {
        fuse_reply_err(req, error);
    } else {
        fuse_reply_entry(req, &e);
    }
}

static void forget_node(fuse_ino_t ino, uint64_t count) {
    struct node *n = node_of(ino);
    if (n == &root) return;
    // Clamped so that a count above lookups gives 0 and does not wrap round. With lookups 3, a
    // count of 2 leaves 1 and the node stays; a count of 3 goes on to free it.
    n->lookups = count < n->lookups ? n->lookups - count : 0;
    if (n->lookups > 0) return;
    n->prev->next = n->next;
    n->next->prev = n->prev;
    close(n->fd);
    free(n);
}

static void reply_attr(fuse_req_t req, fuse_ino_t ino) {
    struct stat st;
    // The empty path with AT_EMPTY_PATH means the descriptor itself, so a symbolic link reports
    // its own attributes and a renamed or unlinked file is still found.
    if (fstatat(node_of(ino)->fd, "", &st, AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW) != 0) {
        fuse_reply_err(req, errno);
    } else {
        fuse_reply_attr(req, &st, 0);
    }
}

// Must directly follow the system call whose result it gets, because it reads errno for -1. Error
// 0 is how FUSE reports plain success.
static void reply_result(fuse_req_t req, int result) { fuse_reply_err(req, result == -1 ? errno : 0); }

// main depends on these bits being off: with splicing a request can arrive as a pipe descriptor,
// and its loop would then neither count nor delay it.
static void sf_init(void *userdata, struct fuse_conn_info *conn) {
    (void)userdata;
    // Requests come whole into memory, where their kind can be read; the
    // kernel holds no written data back.
    conn->want &= ~(unsigned)(FUSE_CAP_SPLICE_READ | FUSE_CAP_SPLICE_WRITE | FUSE_CAP_SPLICE_MOVE |
                              FUSE_CAP_WRITEBACK_CACHE);
}

static void sf_lookup(fuse_req_t req, fuse_ino_t parent, const char *name) { reply_entry(req, node_of(parent), name); }

static void sf_forget(fuse_req_t req, fuse_ino_t ino, uint64_t count) {
    forget_node(ino, count);
    // No answer goes out, but the call is still needed to free req.
    fuse_reply_none(req);
}

static void sf_forget_multi(fuse_req_t req, size_t count, struct fuse_forget_data *forgets) {
    // One message carries many nodes, yet it is one request: it is counted once and released once
    // below.
    for (size_t i = 0; i < count; i++) forget_node(forgets[i].ino, forgets[i].nlookup);
    fuse_reply_none(req);
}

static void sf_getattr(fuse_req_t req, fuse_ino_t ino, struct fuse_file_info *fi) {
    (void)fi;
    reply_attr(req, ino);
}

// Applies the changes marked in valid, one group after another, and stops at the first failure so
// that errno still belongs to it at the end. An open file is changed through its handle; without
// one the /proc path is used, since fchmod, ftruncate and futimens refuse an O_PATH descriptor.
static void sf_setattr(fuse_req_t req, fuse_ino_t ino, struct stat *attr, int valid, struct fuse_file_info *fi) {
    const struct node *n = node_of(ino);
    char path[64];
    int result = 0;
    if (valid & FUSE_SET_ATTR_MODE) {
        result = fi != NULL ? fchmod((int)fi->fh, attr->st_mode) : chmod(path_of(n, path), attr->st_mode);
    }
    if (result == 0 && (valid & (FUSE_SET_ATTR_UID | FUSE_SET_ATTR_GID))) {
        // An id of -1 tells fchownat to leave that half alone, so a change of group only does not
        // touch the owner.
        const uid_t uid = (valid & FUSE_SET_ATTR_UID) ? attr->st_uid : (uid_t)-1;
        const gid_t gid = (valid & FUSE_SET_ATTR_GID) ? attr->st_gid : (gid_t)-1;
        result = fchownat(n->fd, "", uid, gid, AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW);
    }
    // Size comes before the times: truncating sets the modification time itself and would
    // overwrite one the caller asked for.
    if (result == 0 && (valid & FUSE_SET_ATTR_SIZE)) {
        result = fi != NULL ? ftruncate((int)fi->fh, attr->st_size) : truncate(path_of(n, path), attr->st_size);
    }
    if (result == 0 && (valid & (FUSE_SET_ATTR_ATIME | FUSE_SET_ATTR_MTIME))) {
        // UTIME_OMIT leaves a time unchanged, so setting only one of the two keeps the other.
        struct timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_OMIT}};
        // The NOW flag is tested first, since it can come together with the plain one, and then
        // the current time is wanted, not the value in attr.
        if (valid & FUSE_SET_ATTR_ATIME_NOW) {
            times[0].tv_nsec = UTIME_NOW;
        } else if (valid & FUSE_SET_ATTR_ATIME) {
            times[0] = attr->st_atim;
        }
        if (valid & FUSE_SET_ATTR_MTIME_NOW) {
            times[1].tv_nsec = UTIME_NOW;
        } else if (valid & FUSE_SET_ATTR_MTIME) {
            times[1] = attr->st_mtim;
        }
        result = fi != NULL ? futimens((int)fi->fh, times) : utimensat(AT_FDCWD, path_of(n, path), times, 0);
    }
    if (result != 0) {
        fuse_reply_err(req, errno);
    } else {
        // The kernel expects the resulting attributes in the answer, so they are read back from
        // the file.
        reply_attr(req, ino);
    }
}

static void sf_readlink(fuse_req_t req, fuse_ino_t ino) {
    char target[PATH_MAX + 1];
    // The empty path reads the link that the descriptor refers to. readlinkat adds no terminator,
    // hence the extra byte in target for the one written below.
    const ssize_t length = readlinkat(node_of(ino)->fd, "", target, PATH_MAX);
    if (length < 0) {
        fuse_reply_err(req, errno);
        return;
    }
    target[length] = '\0';
    fuse_reply_readlink(req, target);
}

static void sf_unlink(fuse_req_t req, fuse_ino_t parent, const char *name) {
    // Flag 0 removes names other than directories. The file's node stays usable through its
    // descriptor until the kernel forgets it.
    reply_result(req, unlinkat(node_of(parent)->fd, name, 0));
}

static void sf_rename(fuse_req_t req, fuse_ino_t parent, const char *name, fuse_ino_t newparent, const char *newname,
                      unsigned int flags) {
    // renameat2 passes on flags such as RENAME_NOREPLACE. No node needs updating, because nodes
    // hold descriptors and not names.
    reply_result(req, renameat2(node_of(parent)->fd, name, node_of(newparent)->fd, newname, flags));
}

static void sf_link(fuse_req_t req, fuse_ino_t ino, fuse_ino_t newparent, const char *newname) {
    char path[64];
    // AT_SYMLINK_FOLLOW goes through the /proc link to the file; without it the call would try to
    // link the /proc entry itself.
    if (linkat(AT_FDCWD, path_of(node_of(ino), path), node_of(newparent)->fd, newname, AT_SYMLINK_FOLLOW) != 0) {
        fuse_reply_err(req, errno);
        return;
    }
    // The new name leads to the same device and inode, so this raises lookups on the existing
    // node.
    reply_entry(req, node_of(newparent), newname);
}

static void sf_open(fuse_req_t req, fuse_ino_t ino, struct fuse_file_info *fi) {
    char path[64];
    // The kernel has walked the name already; the /proc link must be followed.
    const int fd = open(path_of(node_of(ino), path), fi->flags & ~(O_NOFOLLOW | O_CREAT | O_EXCL));
    if (fd < 0) {
        fuse_reply_err(req, errno);
        return;
    }
    // The descriptor travels in fh to the read, write, flush and fsync requests, until sf_release
    // closes it.
    fi->fh = (uint64_t)fd;
    // Bypasses the page cache for this open, so that reads and writes reach this program as
    // requests.
    fi->direct_io = 1;
    fuse_reply_open(req, fi);
}

static void sf_create(fuse_req_t req, fuse_ino_t parent, const char *name, mode_t mode, struct fuse_file_info *fi) {
    const int fd = openat(node_of(parent)->fd, name, fi->flags | O_CREAT, mode);
    if (fd < 0) {
        fuse_reply_err(req, errno);
        return;
    }
    struct fuse_entry_param e;
    // The file exists and is open by now; this second step gives the kernel its node. If it fails,
    // fd must be closed here, as no release will come for an open that was not answered.
    const int error = fill_entry(node_of(parent), name, &e);
    if (error != 0) {
        close(fd);
        fuse_reply_err(req, error);
        return;
    }
    fi->fh = (uint64_t)fd;
    fi->direct_io = 1;
    fuse_reply_create(req, &e, fi);
}

static void sf_read(fuse_req_t req, fuse_ino_t ino, size_t size, off_t offset, struct fuse_file_info *fi) {
    (void)ino;
    // Describes where the data lies instead of reading it: the library takes up to size bytes from
    // fd at pos, and fewer at the end of the file. FUSE_BUF_FD_SEEK makes it use pos and not the
    // descriptor's own position.
    struct fuse_bufvec data = FUSE_BUFVEC_INIT(size);
    data.buf[0].flags = FUSE_BUF_IS_FD | FUSE_BUF_FD_SEEK;
    data.buf[0].fd = (int)fi->fh;
    data.buf[0].pos = offset;
    fuse_reply_data(req, &data, 0);
}

static void sf_write_buf(fuse_req_t req, fuse_ino_t ino, struct fuse_bufvec *in, off_t offset,
                         struct fuse_file_info *fi) {
    (void)ino;
    struct fuse_bufvec out = FUSE_BUFVEC_INIT(fuse_buf_size(in));
    out.buf[0].flags = FUSE_BUF_IS_FD | FUSE_BUF_FD_SEEK;
    out.buf[0].fd = (int)fi->fh;
    out.buf[0].pos = offset;
    // Returns the bytes copied, which may be fewer than offered, or a negative errno value, hence
    // the sign change in the error reply.
    const ssize_t written = fuse_buf_copy(&out, in, 0);
    if (written < 0) {
        fuse_reply_err(req, (int)-written);
    } else {
        fuse_reply_write(req, (size_t)written);
    }
}

static void sf_flush(fuse_req_t req, fuse_ino_t ino, struct fuse_file_info *fi) {
    (void)ino;
    // What a close of the file would report, without closing it.
    reply_result(req, close(dup((int)fi->fh)));
}

static void sf_release(fuse_req_t req, fuse_ino_t ino, struct fuse_file_info *fi) {
    (void)ino;
    close((int)fi->fh);
    // A close error has no one left to go to, since the program's own close got its result from
    // sf_flush.
    fuse_reply_err(req, 0);
}

static void sf_fsync(fuse_req_t req, fuse_ino_t ino, int datasync, struct fuse_file_info *fi) {
    (void)ino;
    reply_result(req, datasync ? fdatasync((int)fi->fh) : fsync((int)fi->fh));
}

// An open directory, and the entry that did not fit the last answer.
struct directory {
    DIR *dir;
    // Points into the stream's own storage and is valid only until the next readdir or closedir on
    // dir.
    struct dirent *pending;
    // Position after the last entry handed over, to compare with the one the kernel asks for next.
    off_t offset;
};

static void sf_opendir(fuse_req_t req, fuse_ino_t ino, struct fuse_file_info *fi) {
    struct directory *d = calloc(1, sizeof *d);
    // The node's O_PATH descriptor cannot be read, so "." is opened relative to it for a readable
    // one.
    const int fd = openat(node_of(ino)->fd, ".", O_RDONLY | O_DIRECTORY);
    if (d == NULL || fd < 0 || (d->dir = fdopendir(fd)) == NULL) {
        const int error = d == NULL ? ENOMEM : errno;
        // fdopendir takes over fd only when it succeeds, so after a failure it is still ours to
        // close. On success closedir closes it.
        if (fd >= 0) close(fd);
        free(d);
        fuse_reply_err(req, error);
        return;
    }
    fi->fh = (uint64_t)(uintptr_t)d;
    fuse_reply_open(req, fi);
}

static void sf_readdir(fuse_req_t req, fuse_ino_t ino, size_t size, off_t offset, struct fuse_file_info *fi) {
    (void)ino;
    struct directory *d = (struct directory *)(uintptr_t)fi->fh;
    char *buffer = malloc(size);
    if (buffer == NULL) {
        fuse_reply_err(req, ENOMEM);
        return;
    }
    // A program reading straight on asks for the stored position, and the pending entry is used.
    // After a rewind or seek the stream is moved and the pending entry dropped, as it belongs to
    // the old place.
    if (offset != d->offset) {
        seekdir(d->dir, offset);
        d->pending = NULL;
        d->offset = offset;
    }
    size_t used = 0;
    for (;;) {
        if (d->pending == NULL) {
            errno = 0;
            d->pending = readdir(d->dir);
            if (d->pending == NULL) break;
        }
        // The kernel takes only the inode number and the type bits from here. Shifting by 12 turns
        // a d_type into mode bits: DT_DIR is 4, and 4 << 12 is octal 040000, S_IFDIR.
        struct stat st = {.st_ino = d->pending->d_ino, .st_mode = (mode_t)d->pending->d_type << 12};
        const size_t length =
            fuse_add_direntry(req, buffer + used, size - used, d->pending->d_name, &st, d->pending->d_off);
        // fuse_add_direntry returns the length it needs even when it writes nothing. With 4080 of
        // 4096 bytes used, a 32-byte entry does not fit the 16 left, so it stays pending and opens
        // the next answer.
        if (length > size - used) break;
        used += length;
        d->offset = d->pending->d_off;
        d->pending = NULL;
    }
    // An empty answer, used being 0, tells the kernel that the directory has ended.
    fuse_reply_buf(req, buffer, used);
    free(buffer);
}

static void sf_releasedir(fuse_req_t req, fuse_ino_t ino, struct fuse_file_info *fi) {
    (void)ino;
    struct directory *d = (struct directory *)(uintptr_t)fi->fh;
    closedir(d->dir);
    free(d);
    fuse_reply_err(req, 0);
}

static void sf_fsyncdir(fuse_req_t req, fuse_ino_t ino, int datasync, struct fuse_file_info *fi) {
    (void)ino;
    // Borrowed from the stream, so it must not be closed here.
    const int fd = dirfd(((struct directory *)(uintptr_t)fi->fh)->dir);
    reply_result(req, datasync ? fdatasync(fd) : fsync(fd));
}

static void sf_statfs(fuse_req_t req, fuse_ino_t ino) {
    struct statvfs st;
    if (fstatvfs(node_of(ino)->fd, &st) != 0) {
        fuse_reply_err(req, errno);
    } else {
        fuse_reply_statfs(req, &st);
    }
}

static void sf_access(fuse_req_t req, fuse_ino_t ino, int mask) {
    char path[64];
    reply_result(req, access(path_of(node_of(ino), path), mask));
}

static const struct fuse_lowlevel_ops operations = {
    .init = sf_init,
    .lookup = sf_lookup,
    .forget = sf_forget,
    .forget_multi = sf_forget_multi,
    .getattr = sf_getattr,
    .setattr = sf_setattr,
    .readlink = sf_readlink,
    .unlink = sf_unlink,
    .rename = sf_rename,
    .link = sf_link,
    .open = sf_open,
    .create = sf_create,
    .read = sf_read,
    .write_buf = sf_write_buf,
    .flush = sf_flush,
    .release = sf_release,
    .fsync = sf_fsync,
    .opendir = sf_opendir,
    .readdir = sf_readdir,
    .releasedir = sf_releasedir,
    .fsyncdir = sf_fsyncdir,
    .statfs = sf_statfs,
    .access = sf_access,
};

// ---- counting and delaying, in the loop that takes the requests -----------

#define KINDS 64
// Indexed by the opcode in the request header; main leaves out opcodes of KINDS and above.
static unsigned long counts[KINDS];

// Also names kinds that operations has no handler for: main counts a request before it is
// dispatched, so those show up too. NULL makes write_counts print the number instead.
static const char *kind_name(unsigned opcode) {
    switch (opcode) {
        case FUSE_LOOKUP: return "lookup";
        case FUSE_FORGET: return "forget";
        case FUSE_GETATTR: return "getattr";
        case FUSE_SETATTR: return "setattr";
        case FUSE_READLINK: return "readlink";
        case FUSE_SYMLINK: return "symlink";
        case FUSE_MKNOD: return "mknod";
        case FUSE_MKDIR: return "mkdir";
        case FUSE_UNLINK: return "unlink";
        case FUSE_RMDIR: return "rmdir";
        case FUSE_RENAME: return "rename";
        case FUSE_LINK: return "link";
        case FUSE_OPEN: return "open";
        case FUSE_READ: return "read";
        case FUSE_WRITE: return "write";
        case FUSE_STATFS: return "statfs";
        case FUSE_RELEASE: return "release";
        case FUSE_FSYNC: return "fsync";
        case FUSE_SETXATTR: return "setxattr";
        case FUSE_GETXATTR: return "getxattr";
        case FUSE_LISTXATTR: return "listxattr";
        case FUSE_REMOVEXATTR: return "removexattr";
        case FUSE_FLUSH: return "flush";
        case FUSE_INIT: return "init";
        case FUSE_OPENDIR: return "opendir";
        case FUSE_READDIR: return "readdir";
        case FUSE_RELEASEDIR: return "releasedir";
        case FUSE_FSYNCDIR: return "fsyncdir";
        case FUSE_GETLK: return "getlk";
        case FUSE_SETLK: return "setlk";
        case FUSE_SETLKW: return "setlkw";
        case FUSE_ACCESS: return "access";
        case FUSE_CREATE: return "create";
        case FUSE_INTERRUPT: return "interrupt";
        case FUSE_DESTROY: return "destroy";
        case FUSE_IOCTL: return "ioctl";
        case FUSE_POLL: return "poll";
        case FUSE_BATCH_FORGET: return "batch_forget";
        case FUSE_FALLOCATE: return "fallocate";
        case FUSE_READDIRPLUS: return "readdirplus";
        case FUSE_RENAME2: return "rename2";
        case FUSE_LSEEK: return "lseek";
        case FUSE_COPY_FILE_RANGE: return "copy_file_range";
        default: return NULL;
    }
}

// Requests the kernel expects no answer to: no round trip to hold.
static int one_way(unsigned opcode) {
    return opcode == FUSE_FORGET || opcode == FUSE_BATCH_FORGET || opcode == FUSE_INTERRUPT;
}

static void hold(long delay_us) {
    // Splits microseconds into seconds and nanoseconds, as tv_nsec must stay below one billion:
    // 1500000 becomes 1 s and 500000000 ns.
    struct timespec left = {delay_us / 1000000, (delay_us % 1000000) * 1000};
    // An interrupted sleep stores the remainder in left, so a signal neither shortens the delay
    // nor starts it afresh.
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

static int write_counts(const char *file) {
    FILE *out = file != NULL ? fopen(file, "w") : stderr;
    if (out == NULL) {
        perror(file);
        return 1;
    }
    for (unsigned opcode = 0; opcode < KINDS; opcode++) {
        if (counts[opcode] == 0) continue;
        const char *name = kind_name(opcode);
        if (name != NULL) {
            fprintf(out, "%s %lu\n", name, counts[opcode]);
        } else {
            fprintf(out, "opcode%u %lu\n", opcode, counts[opcode]);
        }
    }
    // Output is buffered, so a full disk may show only when it is flushed. Standard error is
    // flushed but left open.
    return (file != NULL ? fclose(out) : fflush(out)) == 0 ? 0 : 1;
}

static int usage(void) {
    fprintf(stderr, "usage: slowfs [--delay-us N] [--counts FILE] SOURCE MOUNTPOINT\n");
    return 2;
}

int main(int argc, char *argv[]) {
    long delay_us = 0;
    const char *counts_file = NULL;
    int i = 1;
    // Options come in pairs, and i + 1 < argc guarantees the value exists. For "--delay-us 200 src
    // mnt" argc is 5 and i moves from 1 to 3, leaving the two operands.
    for (; i + 1 < argc && strncmp(argv[i], "--", 2) == 0; i += 2) {
        if (strcmp(argv[i], "--delay-us") == 0) {
            char *end = NULL;
            delay_us = strtol(argv[i + 1], &end, 10);
            // Rejects an empty value, trailing characters such as "5ms", and negative delays.
            if (*argv[i + 1] == '\0' || *end != '\0' || delay_us < 0) return usage();
        } else if (strcmp(argv[i], "--counts") == 0) {
            counts_file = argv[i + 1];
        } else {
            return usage();
        }
    }
    if (argc - i != 2) return usage();
    const char *source = argv[i];
    const char *mountpoint = argv[i + 1];

    // Modes arrive with the caller's umask applied; the sleeps wake on time.
    umask(0);
    // A slack of 1 ns; the usual 50 us would be added to the delays and distort short ones.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    // Opened before mounting, so it refers to the underlying directory even if MOUNTPOINT is the
    // same one or lies above it.
    root.fd = open(source, O_PATH | O_DIRECTORY);
    if (root.fd < 0) {
        perror(source);
        return 1;
    }

    char *fuse_argv[] = {argv[0], "-o", "fsname=slowfs,subtype=slowfs", NULL};
    struct fuse_args args = FUSE_ARGS_INIT(3, fuse_argv);
    struct fuse_session *se = fuse_session_new(&args, &operations, sizeof operations, NULL);
    if (se == NULL) return 1;
    if (fuse_set_signal_handlers(se) != 0 || fuse_session_mount(se, mountpoint) != 0) {
        fuse_session_destroy(se);
        return 1;
    }

    int status = 0;
    struct fuse_buf request = {.mem = NULL};
    // Written out in place of the library's loop, to count and delay between receiving and
    // processing. Everything runs on this one thread, so the node list, counts and open
    // directories need no locks, and a held request also holds those behind it.
    while (!fuse_session_exited(se)) {
        const int received = fuse_session_receive_buf(se, &request);
        if (received == -EINTR) continue;
        // Zero or -ENODEV means the file system has gone, a normal end. Other errors give exit
        // status 1, but the counts are still written.
        if (received <= 0) {
            if (received < 0 && received != -ENODEV) status = 1;
            break;
        }
        // The opcode can be read only from a request in memory that holds a whole header; others
        // are still processed, uncounted and undelayed.
        if ((request.flags & FUSE_BUF_IS_FD) == 0 && (size_t)received >= sizeof(struct fuse_in_header)) {
            const unsigned opcode = ((const struct fuse_in_header *)request.mem)->opcode;
            if (opcode < KINDS) counts[opcode]++;
            if (delay_us > 0 && !one_way(opcode)) hold(delay_us);
        }
        fuse_session_process_buf(se, &request);
    }
    // The library allocated this on the first receive and reused it for later ones.
    free(request.mem);
    fuse_session_unmount(se);
    fuse_remove_signal_handlers(se);
    fuse_session_destroy(se);
    // Comes after the unmount, so that opening a FILE below MOUNTPOINT does not wait for a loop
    // that has ended.
    return write_counts(counts_file) != 0 ? 1 : status;
}
