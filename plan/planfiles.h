// The plan folder: creating, opening, saving, saving under another name and
// closing a plan, and the working file. The bytes of its files are read and
// written by plan/planformat.h, the part model is plan/partmodel.h; both are
// included here, since the plan folder is made of them.
//
// A plan named N in the plan folder F is the folder F + N + ".KM3" holding
//   N.KTP  the plan file (kind 50)        N.DET  the part model (kind 51)
//   N.LOG  the design protocol (kind 52)  N.AUT  deleted at every save
//   any other file: sketches and attachments, copied by SavePlanAs.
//
// OpenPlan reads the plan file whole through the plan file reader and builds
// the line list from its blocks, so it opens exactly the files the reader
// accepts. The file stays in memory as read: a save copies the unchanged
// blocks from there, reads only the changed copies from the working file,
// and writes the new file with one write.
//
// The working file is a temporary record file (kind 255) in the system's
// temporary folder, from OpenPlan until the plan is closed: changed line
// blocks and surface blocks are appended to it.
//
// Damaged input never crashes: a plan file header with a wrong sum is 1101,
// a damaged block 261 (box and stop).
//
// One plan is open at a time (plan/plan.h, Plan()); not thread-safe.
#pragma once

#include <functional>
#include <string>

#include "plan/partmodel.h"
#include "plan/planformat.h"

namespace sovir {

struct PlanLine;

// What the shell does while a plan is opened and saved; every hook may be
// empty. `lineRead` sees each line appended to the list while the plan is
// read (end lines too, kit card entries not); `opened` runs once the plan is
// open (common data entry, profile, design stage); `beforeSave` lets an open
// editor apply its pending list changes; `savedAs` runs when the plan
// continues under its new name (profile).
struct PlanOpenHooks {
  std::function<void(PlanLine*)> lineRead;
  std::function<void()> opened;
  std::function<void()> beforeSave;
  std::function<void()> savedAs;
};
void SetPlanOpenHooks(PlanOpenHooks hooks);

// Tests only: called at the steps of SavePlan ("files prepared": the new
// plan file and part model are complete in temporary files; "part model
// renamed"), so that a stop can be forced there.
void SetPlanSaveHook(void (*hook)(const char* point));

// "F + N" from a path naming a plan: the folder part (with its trailing '/')
// and the name; a name ending in ".km3" (any case) loses its extension.
// False when the path has no name.
bool SplitPlanPath(const std::string& path, std::string& folder, std::string& name);
// F + N + ".KM3/" and F + N + ".KM3/" + N + extension.
std::string PlanFolder(const std::string& folder, const std::string& name);
std::string PlanFilePath(const std::string& folder, const std::string& name,
                         const std::string& extension);

// Creates the plan's folder and a new plan file: options of the session,
// an empty kind-10 block and the title block (kind 11) from the enterprise
// settings. False when the user declines or the folder cannot be created.
bool CreatePlanFiles(const std::string& folder, const std::string& name);
// Opens the plan (creating it when its file is missing), builds the line
// list, loads lines 10 and 11 into the concept context, opens the part
// model and creates the working file. True when a plan is open afterwards.
bool OpenPlan(const std::string& folder, const std::string& name, bool fromCommandLine);
// Writes the plan into a new plan file and swaps it in, the part model too
// when it changed; nothing when neither changed.
void SavePlan();
// Writes the plan into F2 + N2 + ".KM3" with its sketches and continues
// there. False when it was not saved.
bool SavePlanAs(const std::string& folder2, const std::string& name2);
// Closes the open plan without saving: lines deleted, the concept context
// emptied, the working file deleted, part model and plan file closed, the
// protocol ended. Also tidies up after an open that failed or stopped.
void ClosePlanFiles();

}  // namespace sovir
