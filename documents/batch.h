// svprn without a display (--pdf, --list): the documents of a plan laid out
// as in the preview and written as files, or listed. Messages go to the
// standard error as "NNNN -- text"; nothing is asked. The exit status is 0,
// 1 after a plan, database or output error, 2 for a wrong command line.
#pragma once

#include "documents/core/commandline.h"

namespace sovir {

int RunBatch(const documents::CommandLine& line);

}  // namespace sovir
