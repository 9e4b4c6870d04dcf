// svprn's command line. Without arguments it is the desktop program the
// integrator starts for the current profile. With --pdf or --list it prints
// without a display:
//
//   svprn --pdf OUT [--split] [--png DIR] [--xlsx] [--doc N ...] [--form F] [--db DBDIR] [PLAN]
//   svprn --list [--json] [--doc N ...] [--form F] [--db DBDIR] [PLAN]
//
// PLAN: the plan's full name as a profile holds it (folder and name), its
// N.KM3 folder or its N.KTP file; without it, the profile's plan. --db
// names the database folder; without it, the profile's. --doc takes one or
// more document numbers (1..16, as in the documents list); without it every
// enabled document in list order. --split writes one PDF per document
// instead of OUT, named as OUT with "-NN" (the document's number) before
// the extension. --xlsx writes OUT with the extension ".xlsx" beside each
// PDF; --png one picture per sheet into DIR. --form chooses the cards'
// form (1, 2 or 3) as their dialog would; the other choices of the dialog
// stay as it starts.
#pragma once

#include <string>
#include <vector>

namespace sovir::documents {

struct CommandLine {
  bool batch = false;  // --pdf or --list given
  std::string pdf;     // native path
  bool split = false;  // one PDF per document
  std::string pngFolder;
  bool xlsx = false;
  bool list = false;
  bool json = false;
  std::vector<int> documents;
  int form = 1;
  std::string db;     // empty: the profile's
  std::string plan;   // empty: the profile's
  std::string error;  // what is wrong with the command line, UTF-8
};

CommandLine ParseCommandLine(const std::vector<std::string>& args);

extern const char* const kUsage;

}  // namespace sovir::documents
