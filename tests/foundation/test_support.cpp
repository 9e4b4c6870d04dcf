/*
 * Implements the shared fixtures and helpers of the core tests. CoreTest gives each test a fresh
 * temporary folder, an application object with the svdb catalogue, scripted dialogs and a stop
 * handler that throws. TearDown undoes these in reverse and closes every file before the folder is
 * removed. Free helpers read and write whole files, build data files byte by byte, backdate
 * temporary files, and run work in a forked child up to a named step. EnvVar and RegistryTest
 * point the profile store at a file in the test folder for the length of one test.
 */
#include "tests/foundation/test_support.h"

#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "foundation/bytes.h"
#include "foundation/recordfile.h"
#include "foundation/table.h"
#include "resources/catalogues.h"

namespace sovir::test {

void CoreTest::SetUp() {
  char templ[] = "/tmp/sovir-test-XXXXXX";
  // mkdtemp replaces the X's with a unique name, so every test gets a folder of its own.
  ASSERT_NE(::mkdtemp(templ), nullptr);
  dir_ = templ;
  MessageCatalogue c;
  ASSERT_TRUE(c.Load(resources::svdbCatalogue()));
  app_ = std::make_unique<TSovirAppClass>(std::move(c));
  SetDialogs(&dialogs_);
  // A stop throws StopCalled with its exit code, so EXPECT_THROW can catch it instead of the
  // process ending.
  SetStopHandler([](int code) { throw StopCalled{code}; });
  ResetMessageState();
  ResetCursorSlots();
  SetShareMode(ShareMode::SharedRead);
}

void CoreTest::TearDown() {
  ResetMessageState();
  // Files are closed before the folder is removed, and closing them also deletes the temporary
  // ones.
  CloseAllFiles();
  ResetCursorSlots();
  SetStopHandler(nullptr);
  SetDialogs(nullptr);
  app_.reset();
  std::filesystem::remove_all(dir_);
}

std::vector<int> CoreTest::ErrorBoxCodes() const {
  std::vector<int> codes;
  for (auto& s : dialogs_.shown)
    if (s.kind == ScriptedDialogs::Shown::Error) codes.push_back(std::atoi(s.text.c_str()));
  return codes;
}

std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A missing or unreadable file gives an empty vector.
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

bool StopAt(const char* point, void (*setHook)(StepHook), const std::function<void()>& work) {
  pid_t child = ::fork();
  if (child < 0) return false;
  if (child == 0) {
    // It is static because the hook is a captureless lambda, which can reach statics but not
    // locals.
    static const char* stopAt;
    stopAt = point;
    setHook([](const char* p) {
      // Reaching the named step ends the child with status 0; _exit skips the child's test
      // teardown and exit handlers.
      if (std::strcmp(p, stopAt) == 0) ::_exit(0);
    });
    work();
    ::_exit(1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  // The result is true only for a normal exit with status 0. A crash, work that ends without
  // reaching the step (status 1), or a failed fork all give false.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

int AgeTemporaryFiles(const std::string& folder) {
  // Both the access and the modification time are set to 1000000000 seconds after the epoch.
  struct timeval past[2] = {{1000000000, 0}, {1000000000, 0}};
  int count = 0;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    if (e.path().filename().string().rfind("SOV", 0) == 0) {
      ::utimes(e.path().c_str(), past);
      // Every SOV file is counted, whether or not utimes succeeded.
      ++count;
    }
  return count;
}

void WriteAll(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> MakeDataFile(const std::vector<Rec>& records, bool longPrefix, uint32_t stamp,
                                  uint16_t recordSize) {
  std::vector<uint8_t> out(kDataHeaderSize);
  DataHeader h;
  h.recordSize = recordSize;
  h.longPrefix = longPrefix ? 1 : 0;
  h.dateStamp = stamp;
  h.Encode(out.data());
  for (const Rec& r : records) {
    std::vector<uint8_t> body(8);
    PutI64(body.data(), r.key);
    body.insert(body.end(), r.rest.begin(), r.rest.end());
    if (recordSize == 0) {
      uint8_t p[4];
      // The prefix is the first 2 or 4 bytes of PutU32's encoding of the body length. The length
      // counts key and rest but not the prefix, so a key plus 3 bytes gives 11.
      PutU32(p, static_cast<uint32_t>(body.size()));
      out.insert(out.end(), p, p + (longPrefix ? 4 : 2));
    } else {
      // Fixed-size records have no prefix; the body is padded with zeros or cut to recordSize.
      body.resize(recordSize);
    }
    out.insert(out.end(), body.begin(), body.end());
  }
  return out;
}

// name_ keeps only the pointer, so the name must outlive the object. The old value is saved only
// when the variable was set.
EnvVar::EnvVar(const char* name, const char* value) : name_(name) {
  if (const char* old = std::getenv(name)) old_ = old;
  if (value)
    ::setenv(name, value, 1);
  else
    ::unsetenv(name);
}

EnvVar::~EnvVar() {
  if (old_)
    ::setenv(name_, old_->c_str(), 1);
  else
    ::unsetenv(name_);
}

void RegistryTest::SetUp() {
  CoreTest::SetUp();
  // The name is a literal and setenv copies the value, so the temporary path string may go away.
  registry_.emplace("SOVIR_REGISTRY", Path("registry.ini").c_str());
}

void RegistryTest::TearDown() {
  // The variable is restored before CoreTest removes the folder that holds registry.ini.
  registry_.reset();
  CoreTest::TearDown();
}

void RegistryTest::Put(const std::string& key, const std::string& name, const RegValue& v) {
  // ASSERT_TRUE works inside this void helper: a failed update returns from Put and marks the test
  // failed.
  ASSERT_TRUE(UpdateRegistry([&](Registry& r) { r.Write(key, name, v); }));
}

std::optional<std::string> RegistryTest::Text(const std::string& key, const std::string& name) {
  // Each read loads the registry afresh, so it sees whatever Put wrote last.
  return LoadRegistry().ReadText(key, name);
}

std::optional<bool> RegistryTest::Flag(const std::string& key, const std::string& name) {
  return LoadRegistry().ReadBool(key, name);
}

}  // namespace sovir::test
