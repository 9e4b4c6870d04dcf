// The workstation's open reference database and its current option values,
// process-wide: the concept context reads concept descriptions through it,
// the interpreter its programs and tables, plan files the database type and
// the enterprise settings of a new plan's title block.
//
// Not thread-safe, like the rest of the core: one computation at a time.
#pragma once

#include <cstdint>
#include <string>

#include "refdb/opening.h"

namespace sovir {

// The plan options (a block of kind 0 in the plan file; entries 1 to 7, "I").
struct PlanOptions {
  int32_t numberStep = 5;   // 1: step of operation numbers
  int32_t renumber = 0;     // 2: automatic renumbering
  int32_t firstNumber = 5;  // 3: number of the first operation
  int32_t selectTools = 0;  // 4: automatic tool selection
  int32_t norming = 0;      // 5: time norming
  int32_t regimes = 0;      // 6: cutting regimes
  int32_t autoConc = 0;     // 7: automatic concretization and the part model

  int32_t Get(int code) const;  // 1..7, else 0
  void Set(int code, int32_t value);
  bool operator==(const PlanOptions&) const = default;
};

struct DesignSession {
  std::string dbPath;  // DBPath, the database folder, ending with "/"
  WorkstationTables tables;
  DatabaseInfo db;
  // The workstation's current option values: a new plan takes them, an
  // opened plan sets them (Part of the shell: profile and command line).
  PlanOptions options;
  bool databaseOpen = false;
};

DesignSession& Session();

// Opens the database for the workstation (OpenDatabaseAtStart) and takes
// the option defaults from the enterprise settings (step 6, first number 16).
void OpenSessionDatabase(const std::string& dbPath);
// Closes every table of the session.
void CloseSessionDatabase();

}  // namespace sovir
