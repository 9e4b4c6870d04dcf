#include "documents/core/commandline.h"

#include "foundation/values.h"

namespace sovir::documents {

const char* const kUsage =
    "usage: svprn --pdf OUT [--split] [--png DIR] [--xlsx] [--doc N ...] [--form F] [--db DBDIR] "
    "[PLAN]\n"
    "       svprn --list [--json] [--doc N ...] [--form F] [--db DBDIR] [PLAN]\n";

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  CommandLine c;
  auto fail = [&c](std::string why) {
    c.error = std::move(why);
    return c;
  };
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= args.size()) return false;
      out = args[++i];
      return true;
    };
    if (a == "--pdf") {
      if (!value(c.pdf)) return fail("--pdf needs a file name");
    } else if (a == "--png") {
      if (!value(c.pngFolder)) return fail("--png needs a folder");
    } else if (a == "--db") {
      if (!value(c.db)) return fail("--db needs a folder");
    } else if (a == "--form") {
      std::string f;
      if (!value(f) || (f != "1" && f != "2" && f != "3")) return fail("--form needs 1, 2 or 3");
      c.form = f[0] - '0';
    } else if (a == "--split") {
      c.split = true;
    } else if (a == "--xlsx") {
      c.xlsx = true;
    } else if (a == "--list") {
      c.list = true;
    } else if (a == "--json") {
      c.json = true;
    } else if (a == "--doc") {
      int32_t n = 0;
      while (i + 1 < args.size() && ParseInteger(args[i + 1], n)) {
        if (n < 1 || n > 16) return fail("--doc: no document " + args[i + 1]);
        c.documents.push_back(n);
        ++i;
      }
      if (c.documents.empty()) return fail("--doc needs document numbers");
    } else if (!a.empty() && a[0] == '-' && a != "-") {
      return fail("unknown option " + a);
    } else if (c.plan.empty()) {
      c.plan = a;
    } else {
      return fail("more than one plan: " + a);
    }
  }
  c.batch = !c.pdf.empty() || c.list;
  if (!c.batch && (!c.pngFolder.empty() || c.xlsx || c.split || c.json || !c.documents.empty() ||
                   !c.db.empty() || !c.plan.empty() || c.form != 1))
    return fail(
        "--png, --xlsx, --split, --json, --doc, --form, --db and a plan go with --pdf or --list");
  if (c.xlsx && c.pdf.empty()) return fail("--xlsx goes with --pdf");
  if (c.split && c.pdf.empty()) return fail("--split goes with --pdf");
  return c;
}

}  // namespace sovir::documents
