// The platform layer under the record files: operating-system result codes in
// the system's numbering, share modes through flock(2), the packed DOS
// date-time stamp, and temporary file names.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

namespace sovir {

// errno to the DOS-style codes the messages use (2 file not found, 3 path not
// found, 4 too many open files, 5 access denied, 100 read error, 101 disk full,
// 150 read-only file system, ...). 0 stays 0; an errno without a DOS
// counterpart becomes 199, "unknown input/output error".
int MapErrno(int err);

// Share modes of opening. SharedRead: read-only with LOCK_SH, several readers
// may hold the file. Exclusive: read-write with LOCK_EX, nobody else may hold
// it. A refused shared lock is a sharing violation (32), a refused exclusive
// lock is access denied (5).
enum class ShareMode { SharedRead, Exclusive };

// Opens `path` with the mode and its lock; returns the descriptor or -1 with
// the system's code in `code`. `create` creates or truncates (always
// exclusive, read-write). Only regular files are opened: anything else
// under the name is access denied (5). The locked file is the one that has
// the name once the lock is held: a file renamed over the name between the
// open and the lock is opened again.
int OpenLocked(const std::string& path, ShareMode mode, bool create, int& code);
// Tests only: called between the open and the lock of OpenLocked, so that a
// rename in that gap can be forced.
void SetOpenLockedGapHook(void (*hook)(const std::string& path));

// Packed DOS date-time of a moment in local time: bits 25..31 year-1980,
// 21..24 month, 16..20 day, 11..15 hours, 5..10 minutes, 0..4 seconds/2.
uint32_t DosDateTime(std::time_t t);
// The packed stamp of an open file's modification time (0 on failure).
uint32_t FileDosStamp(int fd);

// The system's temporary folder: $TMPDIR when set, else /tmp.
std::string TempFolder();
// Creates a unique empty file "<folder>/SOVxxxxxx" (mkstemp) with an exclusive
// lock; returns its descriptor, or -1 with `code` set. `path` gets its name.
int CreateTempFile(const std::string& folder, std::string& path, int& code);

// Temporary files "SOVxxxxxx" in `folder` that a stopped program left
// behind: regular files nobody holds a lock on, last written before this
// process started. Counting them changes nothing; removing them returns how
// many went.
int CountStaleTempFiles(const std::string& folder);
int RemoveStaleTempFiles(const std::string& folder);

// Flushes a folder's entries (after a rename into it), so the new name
// survives a power loss. Failures are ignored: the rename itself took place.
void SyncFolder(const std::string& folder);
// The folder part of a path ("" for a bare name: the current folder).
std::string FolderOf(const std::string& path);

// Gives the open file `fd` the permissions a file replacing `target` should
// have: the target's own when it exists, otherwise 0666 less the umask
// (temporary files are created private).
void MatchFileMode(int fd, const std::string& target);

// A folder name as a prefix of file names: with a trailing '/' unless empty.
std::string WithSlash(std::string folder);

// Whether a path names an existing regular file.
bool FileExists(const std::string& path);

}  // namespace sovir
