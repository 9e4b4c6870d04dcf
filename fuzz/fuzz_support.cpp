#include "fuzz/fuzz_support.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <memory>

#include "foundation/dialogs.h"
#include "foundation/messages.h"
#include "foundation/recordfile.h"
#include "foundation/table.h"
#include "resources/catalogues.h"

namespace sovir::fuzz {
namespace {

std::string gDir;
ScriptedDialogs gDialogs;
std::unique_ptr<TSovirAppClass> gApp;

void RemoveDir() {
  std::error_code ec;
  if (!gDir.empty()) std::filesystem::remove_all(gDir, ec);
}

}  // namespace

void InitCore() {
  if (gApp) return;
  // tmpfs keeps the many small writes off the disk.
  std::string templ =
      ::access("/dev/shm", W_OK) == 0 ? "/dev/shm/sovir-fuzz-XXXXXX" : "/tmp/sovir-fuzz-XXXXXX";
  if (!::mkdtemp(templ.data())) {
    std::perror("mkdtemp");
    std::abort();
  }
  gDir = templ;
  std::atexit(RemoveDir);
  MessageCatalogue c;
  std::string error;
  if (!c.Load(resources::svdbCatalogue(), &error)) {
    std::fprintf(stderr, "catalogue: %s\n", error.c_str());
    std::abort();
  }
  gApp = std::make_unique<TSovirAppClass>(std::move(c));
  SetDialogs(&gDialogs);
  SetStopHandler([](int code) { throw Stopped{code}; });
  ResetMessageState();
  ResetCursorSlots();
}

const std::string& WorkDir() {
  return gDir;
}

int TakePendingCode() {
  return TakeError();
}

void EndInputKeepingFiles() {
  for (const auto& s : gDialogs.shown)
    if (s.text.rfind("999", 0) == 0)
      Fail("internal fault 999: an error was checked while one was pending");
  gDialogs.shown.clear();
  TakeError();
  ResetMessageState();
}

void EndInput() {
  EndInputKeepingFiles();
  CloseAllFiles();
  ResetCursorSlots();
}

void WriteFile(const std::string& path, const uint8_t* data, size_t size) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    std::perror(path.c_str());
    std::abort();
  }
  size_t done = 0;
  while (done < size) {
    ssize_t w = ::write(fd, data + done, size - done);
    if (w <= 0) {
      std::perror(path.c_str());
      std::abort();
    }
    done += static_cast<size_t>(w);
  }
  ::close(fd);
}

void RemoveFile(const std::string& path) {
  ::unlink(path.c_str());
}

}  // namespace sovir::fuzz
