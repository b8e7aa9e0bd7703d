/* fileio: the few file operations every part of the system writes with, in one place.
 *
 * A C interface (the transfer and discovery libraries, the mail-book library and the core all
 * link it; it depends on none of them). Each call is safe from any thread, keeps no pointer it
 * was given and returns 0 on success or the errno value of the failure; EINTR is retried, never
 * returned. A call that creates a file removes it again when it fails.
 */
#ifndef FILEIO_H
#define FILEIO_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Where a write of a whole file failed (for the caller's message). */
enum fileio_stage {
    FILEIO_AT_CREATE = 1, /* the temporary file could not be made */
    FILEIO_AT_WRITE = 2,  /* its permission bits, its bytes, or the flush to the disk */
    FILEIO_AT_PLACE = 3,  /* the rename (or link) that puts it in place */
};

/* All of data to fd with write(2). A write that takes nothing is EIO, never a loop. */
int fileio_write_all(int fd, const void* data, size_t len);

/* All of data to a socket; a peer that went away gives EPIPE, never SIGPIPE. */
int fileio_send_all(int fd, const void* data, size_t len);

/* All of data to fd at offset, with pwrite(2). */
int fileio_pwrite_all(int fd, uint64_t offset, const void* data, size_t len);

/* Makes the folder path and every missing folder above it, each new one with mode (less the
 * umask). A folder that is there already is success; anything else there is ENOTDIR. */
int fileio_make_folders(const char* path, unsigned mode);

/* Opens a new file named pattern, whose last six characters "XXXXXX" are replaced in place by
 * a name nobody has taken, read-write, close-on-exec, created with mode (less the umask, as
 * open(2) does; unlike mkstemp, which always makes 0600). *fd gets the descriptor. */
int fileio_create_unique(char* pattern, unsigned mode, int* fd);

/* Flushes the file of fd to the disk, closes fd (always) and renames temp over target.
 * On failure temp is removed and, when stage is given, *stage says where it failed. */
int fileio_commit_replace(int fd, const char* temp, const char* target, int* stage);

/* A complete file under a new name from pattern (as fileio_create_unique), with exactly the
 * permission bits mode (whatever the umask: 0600 stays 0600 from the first moment), all of data,
 * flushed to the disk and closed. On failure nothing is left and *stage (when given) says where. */
int fileio_write_temp(char* pattern, unsigned mode, const void* data, size_t len, int* stage);

/* Gives the file temp the second name path, never replacing anything: EEXIST when path is
 * taken. The caller removes temp afterwards, whatever the answer. */
int fileio_link_new(const char* temp, const char* path);

/* The path with its symbolic links followed as far as they lead (the last one may name nothing
 * yet), in *target: a string from malloc that the caller frees. ELOOP after too many links. */
int fileio_follow_symlinks(const char* path, char** target);

#ifdef __cplusplus
}
#endif

#endif /* FILEIO_H */
