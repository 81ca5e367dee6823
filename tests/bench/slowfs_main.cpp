// A file share without attribute cache, as a separate process: a FUSE file
// system that shows a backing folder read-write, lets the kernel keep no
// attribute or name, and waits a round trip's time on every look-up,
// attribute fetch, open and removal, as a share mounted with actimeo=0 does.
//
//   bench-slowfs BACKING MOUNTPOINT [MICROSECONDS, default 200]
//
// Writes "mounted" once MOUNTPOINT shows BACKING, then serves until it is
// unmounted (umount2 with MNT_DETACH). Counts the round trips and prints them
// on leaving.

#define FUSE_USE_VERSION 31

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fuse3/fuse.h>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <time.h>
#include <unistd.h>

namespace {

std::string g_backing;
long g_delayMicroseconds = 200;
std::atomic<long> g_roundTrips{0};

// FUSE paths start with a slash and are relative to the mount point, so plain joining is enough:
// /srv and /Base/Images give /srv/Base/Images.
std::string backingPath(const char *path)
{
    return g_backing + path;
}

// Called first by the operations that stand for a trip to the server. fuse_loop serves one request
// at a time, so the waits add up: 10,000 trips at 200 microseconds take at least 2 seconds.
void roundTrip()
{
    ++g_roundTrips;
    // The delay has to stay below 1,000,000, as nanosleep accepts at most 999,999,999 in the
    // nanoseconds field.
    const timespec wait{0, g_delayMicroseconds * 1000};
    ::nanosleep(&wait, nullptr);
}

// Turns the C library's -1 and errno into the negative error number that FUSE expects. Pass the
// call itself as the argument, so that nothing overwrites errno in between.
int result(int status)
{
    return status == 0 ? 0 : -errno;
}

void *serveInit(fuse_conn_info *, fuse_config *config)
{
    // Shows the backing files' own inode numbers instead of ones made up by libfuse.
    config->use_ino = 1;
    // With the three timeouts at zero the kernel asks again each time it needs an attribute or a
    // name, even a missing one; otherwise repeated look-ups would go uncounted.
    config->attr_timeout = 0;
    config->entry_timeout = 0;
    config->negative_timeout = 0;
    config->kernel_cache = 0;
    config->direct_io = 0;
    return nullptr;
}

// The high-level interface answers the kernel's look-ups by getattr as well.
int serveGetattr(const char *path, struct stat *info, fuse_file_info *file)
{
    roundTrip();
    if (file != nullptr)
        return result(::fstat(int(file->fh), info));
    // lstat, so that a symbolic link is shown as itself and not as its target.
    return result(::lstat(backingPath(path).c_str(), info));
}

// Listing costs no round trip here; the attributes that a caller fetches afterwards do.
int serveReaddir(const char *path, void *buffer, fuse_fill_dir_t fill, off_t, fuse_file_info *,
                 fuse_readdir_flags)
{
    DIR *dir = ::opendir(backingPath(path).c_str());
    if (!dir)
        return -errno;
    while (const dirent *entry = ::readdir(dir)) {
        struct stat info {};
        info.st_ino = entry->d_ino;
        // readdir gives only the type, shifted into the mode's file type bits: DT_REG, 8, becomes
        // octal 0100000. Permissions and size stay zero, and a caller that needs them has to ask
        // serveGetattr.
        info.st_mode = mode_t(DTTOIF(entry->d_type));
        // Offset 0 tells libfuse to collect the whole listing in this one call.
        fill(buffer, entry->d_name, &info, 0, fuse_fill_dir_flags(0));
    }
    ::closedir(dir);
    return 0;
}

int serveOpen(const char *path, fuse_file_info *file)
{
    roundTrip();
    // Creation belongs to serveCreate; opening a missing file has to fail here.
    const int fd = ::open(backingPath(path).c_str(), file->flags & ~O_CREAT);
    if (fd < 0)
        return -errno;
    // The descriptor travels in fh to the read, write, sync and release calls, and serveRelease
    // closes it.
    file->fh = uint64_t(fd);
    return 0;
}

int serveCreate(const char *path, mode_t mode, fuse_file_info *file)
{
    roundTrip();
    const int fd = ::open(backingPath(path).c_str(), file->flags | O_CREAT, mode);
    if (fd < 0)
        return -errno;
    file->fh = uint64_t(fd);
    return 0;
}

int serveRead(const char *, char *buffer, size_t size, off_t offset, fuse_file_info *file)
{
    // pread leaves the descriptor's position alone, so the requests may come in any order. At the
    // end of the file it gives less than asked: 904 bytes at offset 4096 of a 5,000-byte file.
    const ssize_t done = ::pread(int(file->fh), buffer, size, offset);
    return done < 0 ? -errno : int(done);
}

int serveWrite(const char *, const char *buffer, size_t size, off_t offset, fuse_file_info *file)
{
    const ssize_t done = ::pwrite(int(file->fh), buffer, size, offset);
    return done < 0 ? -errno : int(done);
}

int serveRelease(const char *, fuse_file_info *file)
{
    ::close(int(file->fh));
    return 0;
}

int serveFsync(const char *, int dataOnly, fuse_file_info *file)
{
    return result(dataOnly ? ::fdatasync(int(file->fh)) : ::fsync(int(file->fh)));
}

int serveUnlink(const char *path)
{
    roundTrip();
    return result(::unlink(backingPath(path).c_str()));
}

int serveMkdir(const char *path, mode_t mode)
{
    roundTrip();
    return result(::mkdir(backingPath(path).c_str(), mode));
}

int serveRmdir(const char *path)
{
    roundTrip();
    return result(::rmdir(backingPath(path).c_str()));
}

// libfuse also comes here when a file still open is unlinked: it hides the file under another name
// and removes it at the last close. The flags are passed on so that a rename that must not replace
// its target still fails when there is one.
int serveRename(const char *from, const char *to, unsigned int flags)
{
    roundTrip();
    return result(
        ::renameat2(AT_FDCWD, backingPath(from).c_str(), AT_FDCWD, backingPath(to).c_str(), flags));
}

int serveTruncate(const char *path, off_t size, fuse_file_info *file)
{
    if (file != nullptr)
        return result(::ftruncate(int(file->fh), size));
    return result(::truncate(backingPath(path).c_str(), size));
}

int serveChmod(const char *path, mode_t mode, fuse_file_info *)
{
    return result(::chmod(backingPath(path).c_str(), mode));
}

int serveUtimens(const char *path, const timespec times[2], fuse_file_info *)
{
    // Sets the times of a link itself, in line with lstat above.
    return result(::utimensat(AT_FDCWD, backingPath(path).c_str(), times, AT_SYMLINK_NOFOLLOW));
}

int serveStatfs(const char *path, struct statvfs *info)
{
    return result(::statvfs(backingPath(path).c_str(), info));
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: bench-slowfs BACKING MOUNTPOINT [MICROSECONDS]\n");
        return 2;
    }
    g_backing = argv[1];
    // Text that is not a number gives 0: the trips are then counted with hardly any wait.
    if (argc == 4)
        g_delayMicroseconds = std::strtol(argv[3], nullptr, 10);
    // Zeroed, so operations not assigned below stay null and count as not offered.
    fuse_operations operations{};
    operations.init = serveInit;
    operations.getattr = serveGetattr;
    operations.readdir = serveReaddir;
    operations.open = serveOpen;
    operations.create = serveCreate;
    operations.read = serveRead;
    operations.write = serveWrite;
    operations.release = serveRelease;
    operations.fsync = serveFsync;
    operations.unlink = serveUnlink;
    operations.mkdir = serveMkdir;
    operations.rmdir = serveRmdir;
    operations.rename = serveRename;
    operations.truncate = serveTruncate;
    operations.chmod = serveChmod;
    operations.utimens = serveUtimens;
    operations.statfs = serveStatfs;

    char program[] = "bench-slowfs";
    char *arguments[] = {program, nullptr};
    fuse_args args = FUSE_ARGS_INIT(1, arguments);
    fuse *fs = fuse_new(&args, &operations, sizeof operations, nullptr);
    if (!fs || fuse_mount(fs, argv[2]) != 0) {
        std::fprintf(stderr, "bench-slowfs: cannot mount %s\n", argv[2]);
        return 1;
    }
    std::printf("mounted\n");
    // Into a pipe stdout is buffered, and a parent waiting for this line would not get it while
    // the loop runs.
    std::fflush(stdout);
    // Blocks until the unmount. No signal handlers are installed, so a server ended by a signal
    // prints no count.
    const int status = fuse_loop(fs);
    fuse_unmount(fs);
    fuse_destroy(fs);
    std::printf("round trips %ld\n", g_roundTrips.load());
    return status == 0 ? 0 : 1;
}
