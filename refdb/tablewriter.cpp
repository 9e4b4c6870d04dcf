/*
 * Rewrites a whole table by writing every payload into a temporary file in the table's folder,
 * building its indexes from that file, and only then swapping the new files in. The old indexes
 * are removed before the data is renamed, and the new indexes are installed after it. A hook set
 * with SetTableWriteHook is told the name of each stage. WriteTableFile wraps RewriteTable with an
 * exclusive open or create. ReadAllPayloads reads back the length-prefixed payloads that follow
 * the header, with a prefix width of 2 or 4 bytes taken from the header flag.
 */
#include "refdb/tablewriter.h"

#include <unistd.h>

#include "foundation/bytes.h"
#include "foundation/indexbuild.h"
#include "foundation/messages.h"
#include "foundation/platform.h"
#include "foundation/table.h"

namespace sovir {
namespace {

// Error code raised when a payload over 65535 bytes meets 2-byte prefixes.
constexpr int kRecordTooLong = 256;

TableWriteHook gHook = nullptr;

void Reached(const char* point) {
  if (gHook) gHook(point);
}

// Only a file whose name after the last slash is exactly KMSTRUCT.DAT gets a second index.
bool IsKitStructure(const std::string& dataName) {
  size_t slash = dataName.find_last_of('/');
  std::string base = dataName.substr(slash == std::string::npos ? 0 : slash + 1);
  return base == "KMSTRUCT.DAT";
}

}  // namespace

void SetTableWriteHook(TableWriteHook hook) {
  gHook = hook;
}

void RewriteTable(RecordFile& data, const std::vector<Payload>& payloads,
                  const TableWriteOptions& options) {
  if (ErrorPending()) return;
  std::string folder = FolderOf(data.name);
  RemoveStaleTempFiles(folder);
  RecordFile temp;
  CreateTempRecordFile(temp, folder.empty() ? "." : folder, 1, 0);
  if (ErrorPending()) return;
  DataHeader h;
  // A given header is copied whole, stamp included; otherwise the stamp is taken from the new temp
  // file.
  if (options.header) {
    h = *options.header;
  } else {
    h.longPrefix = options.longPrefix ? 1 : 0;
    h.dateStamp = FileDosStamp(temp.fd);
  }
  bool longPrefix = h.longPrefix != 0;
  std::vector<uint8_t> out(kDataHeaderSize);
  h.Encode(out.data());
  for (const Payload& p : payloads) {
    // A 2-byte prefix cannot hold the length, so the temp file is erased and the error raised with
    // the file and key set for the message; the old table stays as it was.
    if (!longPrefix && p.size() > 0xFFFF) {
      Msg().currentFile = data.name;
      Msg().currentKey = p.size() >= 8 ? GetI64(p.data()) : 0;
      EraseRecordFile(temp);
      CheckError(kRecordTooLong);
      return;
    }
    uint8_t prefix[4];
    PutU32(prefix, static_cast<uint32_t>(p.size()));
    out.insert(out.end(), prefix, prefix + (longPrefix ? 4 : 2));
    out.insert(out.end(), p.begin(), p.end());
    // Flushing every 4 MiB bounds the memory held for large tables.
    if (out.size() >= (4u << 20)) {
      WriteBytes(temp, out.data(), out.size());
      out.clear();
    }
  }
  WriteBytes(temp, out.data(), out.size());
  if (ErrorPending()) return;
  Reached("data written");

  // The indexes are built over the new file before it takes the table's
  // name, and the old indexes are removed before that: the date stamp alone
  // cannot tell an old index from a new one (a restored header keeps its
  // stamp), so at no moment may the old index stand beside the new data.
  // A stop in between leaves a table without an index, which is refused
  // when opened and rebuilt by indexing, never one that reads wrong records.
  temp.longPrefix = longPrefix;
  struct Index {
    std::string target, temp;
  };
  std::vector<Index> indexes = {{IndexNameFor(data.name, ""), {}}};
  if (IsKitStructure(data.name)) indexes.push_back({IndexNameFor(data.name, "2"), {}});
  // The first index is keyed at offset 0 and the second at kExtraIndexKeyOffset.
  for (size_t i = 0; i < indexes.size() && !ErrorPending(); ++i)
    indexes[i].temp = BuildIndexTemp(temp, i == 0 ? 0 : kExtraIndexKeyOffset, indexes[i].target);
  // Removes the temporary indexes and data. The first error code is taken and set again, so an
  // error raised while erasing does not replace it.
  if (ErrorPending()) {
    for (const Index& x : indexes)
      if (!x.temp.empty()) ::unlink(x.temp.c_str());
    int code = TakeError();
    EraseRecordFile(temp);
    TakeError();
    SetPendingError(code);
    return;
  }
  Reached("indexes built");
  for (const Index& x : indexes) ::unlink(x.target.c_str());
  SyncFolder(folder);
  Reached("old indexes removed");
  data.longPrefix = longPrefix;
  ReplaceFile(data, temp);
  data.longPrefix = longPrefix;
  Reached("data renamed");
  for (const Index& x : indexes) {
    InstallIndex(x.temp, x.target);
    Reached("index renamed");
  }
}

void WriteTableFile(const std::string& dataName, const std::vector<Payload>& payloads,
                    const TableWriteOptions& options) {
  if (ErrorPending()) return;
  RecordFile data;
  ShareMode keep = CurrentShareMode();
  SetShareMode(ShareMode::Exclusive);
  if (FileExists(dataName)) {
    OpenRecordFile(data, 0, dataName, 1, 0);
  } else {
    CreateRecordFile(data, 0, dataName, 1, 0);
  }
  SetShareMode(keep);
  if (ErrorPending()) return;
  RewriteTable(data, payloads, options);
  if (ErrorPending()) return;
  CloseRecordFile(data);
}

std::vector<Payload> ReadAllPayloads(RecordFile& data) {
  std::vector<Payload> out;
  if (ErrorPending()) return out;
  DataHeader h;
  ReadDataHeader(data, h);
  if (ErrorPending()) return out;
  // Payloads start right after the data header.
  data.pos = kDataHeaderSize;
  int width = h.longPrefix ? 4 : 2;
  while (!AtEnd(data) && !ErrorPending()) {
    uint8_t prefix[4] = {};
    ReadBytesExact(data, prefix, width);
    if (ErrorPending()) break;
    uint32_t length = width == 4 ? GetU32(prefix) : GetU16(prefix);
    // A length running past the end of the file raises error 100 and stops; the payloads read so
    // far are returned.
    if (length > data.size - data.pos) {
      CheckError(100);
      break;
    }
    Payload p(length);
    ReadBytesExact(data, p.data(), length);
    out.push_back(std::move(p));
  }
  return out;
}

}  // namespace sovir
