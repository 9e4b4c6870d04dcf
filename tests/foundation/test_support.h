// Shared fixture of the core tests: a temporary folder, an application
// object with the svdb catalogue, scripted dialogs, and a stop handler that
// throws StopCalled so that a stop of the program can be asserted.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/dialogs.h"
#include "foundation/messages.h"
#include "foundation/profile.h"

namespace sovir::test {

struct StopCalled {
  int exitCode;
};

class CoreTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  // Codes of the error boxes shown so far ("251 -- ..." -> 251).
  std::vector<int> ErrorBoxCodes() const;

  std::string dir_;
  ScriptedDialogs dialogs_;
  std::unique_ptr<TSovirAppClass> app_;
};

// Sets an environment variable (null: unsets it) for the life of the object.
class EnvVar {
 public:
  EnvVar(const char* name, const char* value);
  ~EnvVar();
  EnvVar(const EnvVar&) = delete;
  EnvVar& operator=(const EnvVar&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// A CoreTest whose profile store is a file of its own (SOVIR_REGISTRY), with
// shorthands to write and read values there.
class RegistryTest : public CoreTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  static void Put(const std::string& key, const std::string& name, const RegValue& v);
  static std::optional<std::string> Text(const std::string& key, const std::string& name);
  static std::optional<bool> Flag(const std::string& key, const std::string& name);

 private:
  std::optional<EnvVar> registry_;
};

// Bytes of a whole file.
std::vector<uint8_t> ReadAll(const std::string& path);
void WriteAll(const std::string& path, const std::vector<uint8_t>& bytes);

// Runs `work` in a forked child with `setHook` given a hook that ends the
// child at `point`, as a kill there would; true when the child ended there.
using StepHook = void (*)(const char* point);
bool StopAt(const char* point, void (*setHook)(StepHook), const std::function<void()>& work);
// Dates the temporary files "SOV..." of a folder back to 2001, so that they
// count as a stopped program's leftovers; returns how many there are.
int AgeTemporaryFiles(const std::string& folder);

// A variable-length data file (2- or 4-byte prefixes) whose records are
// `payloads`; each payload starts with its key. Returns the file name.
struct Rec {
  int64_t key;
  std::vector<uint8_t> rest;
};
std::vector<uint8_t> MakeDataFile(const std::vector<Rec>& records, bool longPrefix = false,
                                  uint32_t stamp = 0x5A8C6C21, uint16_t recordSize = 0);

}  // namespace sovir::test
