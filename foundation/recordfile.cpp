#include "foundation/recordfile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "foundation/bytes.h"
#include "foundation/messages.h"

namespace sovir {
namespace {

ShareMode gShareMode = ShareMode::Exclusive;
RecordFile* gHead = nullptr;
int gOpenCount = 0;

void Link(RecordFile& f) {
  if (gHead == nullptr) AddShutdownHook(&CloseAllFiles);
  f.prev = nullptr;
  f.next = gHead;
  if (gHead) gHead->prev = &f;
  gHead = &f;
  ++gOpenCount;
}

void Unlink(RecordFile& f) {
  if (f.prev)
    f.prev->next = f.next;
  else if (gHead == &f)
    gHead = f.next;
  if (f.next) f.next->prev = f.prev;
  f.prev = f.next = nullptr;
  --gOpenCount;
}

void MakeCurrent(const RecordFile& f) {
  Msg().currentFile = f.name;
  Msg().currentFileKind = f.kind;
}

void Unmap(RecordFile& f) {
  if (f.map) ::munmap(const_cast<uint8_t*>(f.map), f.size);
  f.map = nullptr;
}

// Releases the descriptor; returns the system's code of the close.
int Release(RecordFile& f) {
  Unmap(f);
  int code = 0;
  if (f.fd >= 0 && ::close(f.fd) != 0) code = MapErrno(errno);
  f.fd = -1;
  f.mode = FileMode::Closed;
  return code;
}

void Recount(RecordFile& f) {
  uint64_t body = f.size > f.headerSize ? f.size - f.headerSize : 0;
  f.recordCount = static_cast<int64_t>(body / f.recordSize);
}

// Opens with the lock of `mode`, fills the common fields and links the file.
bool OpenCommon(RecordFile& f, uint8_t kind, const std::string& name, uint32_t recordSize,
                uint32_t headerSize, ShareMode mode, bool create) {
  f.name = name;
  f.kind = kind;
  MakeCurrent(f);
  if (f.IsOpen()) {
    CheckError(5);
    return false;
  }
  int code = 0;
  int fd = OpenLocked(name, mode, create, code);
  if (fd < 0) {
    CheckError(code);
    return false;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    code = MapErrno(errno);
    ::close(fd);
    CheckError(code);
    return false;
  }
  f.fd = fd;
  f.mode = (mode == ShareMode::SharedRead && !create) ? FileMode::Read : FileMode::ReadWrite;
  f.recordSize = recordSize == 0 ? 1 : recordSize;
  f.headerSize = headerSize;
  f.size = static_cast<uint64_t>(st.st_size);
  f.pos = 0;
  f.longPrefix = false;
  f.map = nullptr;
  if (f.mode == FileMode::Read && f.size > 0) {
    void* m = ::mmap(nullptr, f.size, PROT_READ, MAP_SHARED, fd, 0);
    if (m != MAP_FAILED) f.map = static_cast<const uint8_t*>(m);
  }
  Recount(f);
  Link(f);
  return true;
}

// Reads `n` bytes at the position; returns the number read, -1 after a
// reported error.
int64_t ReadAt(RecordFile& f, void* buffer, uint64_t n) {
  if (f.pos >= f.size) return 0;
  uint64_t avail = f.size - f.pos;
  if (n > avail) n = avail;
  if (f.map) {
    std::memcpy(buffer, f.map + f.pos, n);
    f.pos += n;
    return static_cast<int64_t>(n);
  }
  uint64_t done = 0;
  while (done < n) {
    ssize_t r = ::pread(f.fd, static_cast<uint8_t*>(buffer) + done, n - done,
                        static_cast<off_t>(f.pos + done));
    if (r < 0) {
      if (errno == EINTR) continue;
      CheckError(MapErrno(errno));
      return -1;
    }
    if (r == 0) break;
    done += static_cast<uint64_t>(r);
  }
  f.pos += done;
  return static_cast<int64_t>(done);
}

bool WriteAt(RecordFile& f, const void* buffer, uint64_t n) {
  if (f.mode != FileMode::ReadWrite) {
    CheckError(5);
    return false;
  }
  uint64_t done = 0;
  while (done < n) {
    ssize_t r = ::pwrite(f.fd, static_cast<const uint8_t*>(buffer) + done, n - done,
                         static_cast<off_t>(f.pos + done));
    if (r < 0) {
      if (errno == EINTR) continue;
      CheckError(MapErrno(errno));
      return false;
    }
    done += static_cast<uint64_t>(r);
  }
  f.pos += n;
  if (f.pos > f.size) f.size = f.pos;
  Recount(f);
  return true;
}

bool Usable(RecordFile& f) {
  if (ErrorPending()) return false;
  MakeCurrent(f);
  if (!f.IsOpen()) {
    CheckError(6);  // invalid handle: stays pending, no catalogue text
    return false;
  }
  return true;
}

}  // namespace

void DataHeader::Encode(uint8_t out[kDataHeaderSize]) const {
  std::memset(out, 0, kDataHeaderSize);
  PutU16(out, version);
  PutU16(out + 2, recordSize);
  out[4] = reserved4;
  out[5] = longPrefix;
  PutU16(out + 6, databaseType);
  PutU32(out + 8, dateStamp);
  std::memcpy(out + 12, reserved, sizeof reserved);
}

DataHeader DataHeader::Decode(const uint8_t in[kDataHeaderSize]) {
  DataHeader h;
  h.version = GetU16(in);
  h.recordSize = GetU16(in + 2);
  h.reserved4 = in[4];
  h.longPrefix = in[5];
  h.databaseType = GetU16(in + 6);
  h.dateStamp = GetU32(in + 8);
  std::memcpy(h.reserved, in + 12, sizeof h.reserved);
  return h;
}

RecordFile::~RecordFile() {
  if (IsOpen()) {
    Unlink(*this);
    Release(*this);
  }
}

void SetShareMode(ShareMode mode) {
  gShareMode = mode;
}
ShareMode CurrentShareMode() {
  return gShareMode;
}

void OpenRecordFile(RecordFile& f, uint8_t kind, const std::string& name, uint32_t recordSize,
                    uint32_t headerSize) {
  if (ErrorPending()) return;
  OpenCommon(f, kind, name, recordSize, headerSize, gShareMode, false);
}

void OpenDataFile(RecordFile& f, uint8_t kind, const std::string& name) {
  if (ErrorPending()) return;
  if (!OpenCommon(f, kind, name, 1, kDataHeaderSize, gShareMode, false)) return;
  DataHeader h;
  ReadDataHeader(f, h);
  if (ErrorPending()) return;
  f.recordSize = h.recordSize == 0 ? 1 : h.recordSize;
  f.longPrefix = h.longPrefix != 0;
  f.pos = kDataHeaderSize;
  Recount(f);
}

void CreateRecordFile(RecordFile& f, uint8_t kind, const std::string& name, uint32_t recordSize,
                      uint32_t headerSize) {
  if (ErrorPending()) return;
  if (!OpenCommon(f, kind, name, recordSize, headerSize, ShareMode::Exclusive, true)) return;
  if (headerSize > 0 && ::ftruncate(f.fd, headerSize) != 0) {
    CheckError(MapErrno(errno));
    return;
  }
  f.size = headerSize;
  f.pos = headerSize;
  Recount(f);
}

void CreateTempRecordFile(RecordFile& f, const std::string& folder, uint32_t recordSize,
                          uint32_t headerSize) {
  if (ErrorPending()) return;
  std::string path;
  int code = 0;
  f.name = folder.empty() ? TempFolder() : folder;
  f.kind = kTempKind;
  MakeCurrent(f);
  if (f.IsOpen()) {
    CheckError(5);
    return;
  }
  int fd = CreateTempFile(f.name, path, code);
  if (fd < 0) {
    CheckError(code);
    return;
  }
  f.fd = fd;
  f.name = path;
  f.mode = FileMode::ReadWrite;
  f.recordSize = recordSize == 0 ? 1 : recordSize;
  f.headerSize = headerSize;
  f.size = 0;
  f.pos = 0;
  f.longPrefix = false;
  f.map = nullptr;
  Link(f);
  MakeCurrent(f);
  if (headerSize > 0 && ::ftruncate(fd, headerSize) != 0) {
    CheckError(MapErrno(errno));
    return;
  }
  f.size = f.pos = headerSize;
  Recount(f);
}

void CloseRecordFile(RecordFile& f) {
  if (ErrorPending()) return;
  MakeCurrent(f);
  if (!f.IsOpen()) return;
  Unlink(f);
  int code = Release(f);
  if (code) SetPendingError(code);
}

void EraseRecordFile(RecordFile& f) {
  if (ErrorPending()) return;
  MakeCurrent(f);
  if (f.IsOpen()) {
    Unlink(f);
    int code = Release(f);
    if (code) {
      SetPendingError(code);
      return;
    }
  }
  if (::unlink(f.name.c_str()) != 0) CheckError(MapErrno(errno));
}

void ReadHeader(RecordFile& f, void* buffer) {
  if (!Usable(f)) return;
  f.pos = 0;
  int64_t r = ReadAt(f, buffer, f.headerSize);
  if (r >= 0 && static_cast<uint64_t>(r) != f.headerSize) CheckError(100);
}

void ReadDataHeader(RecordFile& f, DataHeader& h) {
  if (!Usable(f)) return;
  uint64_t keep = f.pos;
  uint8_t head[kDataHeaderSize];
  f.pos = 0;
  int64_t r = ReadAt(f, head, kDataHeaderSize);
  f.pos = keep;
  if (r < 0) return;
  if (r != kDataHeaderSize) {
    CheckError(100);
    return;
  }
  h = DataHeader::Decode(head);
}

void WriteHeader(RecordFile& f, const void* buffer) {
  if (!Usable(f)) return;
  f.pos = 0;
  WriteAt(f, buffer, f.headerSize);
}

void SeekRecordNo(RecordFile& f, int64_t n) {
  if (!Usable(f)) return;
  if (n < 0) {
    CheckError(156);
    return;
  }
  f.pos = f.headerSize + static_cast<uint64_t>(n) * f.recordSize;
}

void ReadRecords(RecordFile& f, void* buffer, int64_t& count) {
  if (!Usable(f) || count <= 0) {
    count = 0;
    return;
  }
  uint64_t want = static_cast<uint64_t>(count) * f.recordSize;
  int64_t r = ReadAt(f, buffer, want);
  if (r < 0) {
    count = 0;
    return;
  }
  count = r / f.recordSize;
  if (r % f.recordSize != 0) CheckError(100);
}

void ReadRecordsExact(RecordFile& f, void* buffer, int64_t count) {
  int64_t got = count;
  ReadRecords(f, buffer, got);
  if (!ErrorPending() && got != count) CheckError(100);
}

void WriteRecords(RecordFile& f, const void* buffer, int64_t count) {
  if (!Usable(f) || count <= 0) return;
  WriteAt(f, buffer, static_cast<uint64_t>(count) * f.recordSize);
}

int64_t ReadBytes(RecordFile& f, void* buffer, uint64_t n) {
  if (!Usable(f)) return 0;
  int64_t r = ReadAt(f, buffer, n);
  return r < 0 ? 0 : r;
}

void ReadBytesExact(RecordFile& f, void* buffer, uint64_t n) {
  int64_t r = ReadBytes(f, buffer, n);
  if (!ErrorPending() && static_cast<uint64_t>(r) != n) CheckError(100);
}

void WriteBytes(RecordFile& f, const void* buffer, uint64_t n) {
  if (!Usable(f) || n == 0) return;
  WriteAt(f, buffer, n);
}

int64_t RecordCount(const RecordFile& f) {
  return f.recordCount;
}

int64_t RecordNo(const RecordFile& f) {
  if (f.pos < f.headerSize) return 0;
  return static_cast<int64_t>((f.pos - f.headerSize) / f.recordSize);
}

bool AtEnd(const RecordFile& f) {
  return f.pos >= f.size;
}

void FlushRecordFile(RecordFile& f) {
  if (!Usable(f)) return;
  if (f.mode == FileMode::ReadWrite && ::fsync(f.fd) != 0) CheckError(MapErrno(errno));
}

void ReplaceFile(RecordFile& target, RecordFile& temp) {
  if (ErrorPending()) return;
  // The new file must be complete on disk before it takes the old one's name,
  // so that a crash at any point leaves either the old or the new file whole.
  MatchFileMode(temp.fd, target.name);
  FlushRecordFile(temp);
  if (ErrorPending()) return;
  std::string name = target.name;
  uint8_t kind = target.kind;
  uint32_t recordSize = target.recordSize, headerSize = target.headerSize;
  ShareMode mode = target.mode == FileMode::Read ? ShareMode::SharedRead : ShareMode::Exclusive;
  bool longPrefix = target.longPrefix;
  std::string tempName = temp.name;
  MakeCurrent(target);
  if (::rename(tempName.c_str(), name.c_str()) != 0) {
    CheckError(MapErrno(errno));
    return;
  }
  SyncFolder(FolderOf(name));
  // The old contents go with the old descriptor. Closing the last
  // descriptor of a file whose name is gone frees its disk space, which
  // takes as long as a good part of the save: it is done off this thread.
  auto retire = [](RecordFile& f) {
    Unmap(f);
    if (f.fd >= 0) std::thread([fd = f.fd] { ::close(fd); }).detach();
    f.fd = -1;
    f.mode = FileMode::Closed;
  };
  if (mode == ShareMode::Exclusive && temp.IsOpen() && target.IsOpen()) {
    // The temporary file is open for reading and writing and locked
    // exclusively (CreateTempFile): it becomes the target as it is, so there
    // is no moment in which another program could take the name's lock.
    retire(target);
    Unlink(temp);
    target.fd = temp.fd;
    target.mode = FileMode::ReadWrite;
    target.size = temp.size;
    target.pos = 0;
    target.map = nullptr;
    target.longPrefix = longPrefix;
    Recount(target);
    temp.fd = -1;
    temp.mode = FileMode::Closed;
    return;
  }
  // Otherwise close the temporary descriptor without deleting, and reopen
  // the target by name in its own share mode.
  if (temp.IsOpen()) {
    Unlink(temp);
    Release(temp);
  }
  if (target.IsOpen()) {
    Unlink(target);
    retire(target);
  }
  OpenCommon(target, kind, name, recordSize, headerSize, mode, false);
  target.longPrefix = longPrefix;
}

void AppendTextFile(TextFile& t, uint8_t kind, const std::string& name) {
  if (ErrorPending()) return;
  if (OpenCommon(t.file, kind, name, 1, 0, ShareMode::Exclusive, false)) {
    t.file.pos = t.file.size;
    return;
  }
  if (PendingError() == 2) {
    TakeError();
    CreateRecordFile(t.file, kind, name, 1, 0);
  }
}

void RewriteTextFile(TextFile& t, uint8_t kind, const std::string& name) {
  if (ErrorPending()) return;
  CreateRecordFile(t.file, kind, name, 1, 0);
}

// Lines go to the file at once: a protocol must survive a stop of the program.
void WriteTextLine(TextFile& t, const std::string& line) {
  if (!Usable(t.file)) return;
  std::string l = line + "\r\n";
  WriteAt(t.file, l.data(), l.size());
}

void FlushTextFile(TextFile& t) {
  FlushRecordFile(t.file);
}

void CloseTextFile(TextFile& t) {
  CloseRecordFile(t.file);
}

void CloseAllFiles() {
  while (gHead) {
    RecordFile* f = gHead;
    Unlink(*f);
    bool temp = f->kind == kTempKind;
    Release(*f);
    if (temp) ::unlink(f->name.c_str());
  }
}

int OpenFileCount() {
  return gOpenCount;
}

}  // namespace sovir
