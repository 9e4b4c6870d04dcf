// A demo part's design as the engineer entered it, read from a text file
// (designs/*.txt): the part's title data, the material, the blank's sizes,
// and the route with what was typed for each transition. The generator runs
// it through the workstation's engines; nothing of the part is written in
// the generator itself.
//
// The file is UTF-8, one statement a line; "#" starts a comment, blank
// lines are skipped, leading blanks only show the nesting:
//
//   plan NAME                     the plan's file name (NAME.KM3)
//   title CODE=VALUE ...          title data (level 11); 2006 and 2007 are
//                                 the designation and the part's name
//   material KEY [ANSWER ...]     the material chosen (a MATERIAL key) and
//                                 what was typed for its name's markers
//   part CODE=VALUE ...           part data (level 10): the blank's sizes
//   operation CODE [CODE=VALUE ...]   an operation of the menu; 82 (grade)
//                                 and 2048 (coolant) as the line panels take
//   transition KEY [CODE=VALUE ...] [feed=C] [hand=t/i/S/n]
//                                 a transition of the operation's menu with
//                                 the values entered for it; 290 is the
//                                 tool position of its regime line, feed
//                                 the feed kind (930..936) picked where the
//                                 machine has several, hand the regime
//                                 typed for a transition without a regime
//                                 program (depth, passes, feed, speed)
//   begin / end                   a sub-operation's markers
//   kits [ROW ...]                the rows (from 1) picked where the kit
//                                 card's automatic selection asks
//
// A VALUE is read by its concept's type: I and K integers, R numbers, C text
// ("..." when it holds blanks), O a size as a size field takes it: "25",
// "25h9" (deviations from the tolerance table), or "270[0;-1.3]" /
// "56H14[0.74;0]" with the deviations typed (upper; lower).
//
// The database must be open: the types come from its concepts.
#pragma once

#include <string>

#include "tools/demoplan/composer.h"

namespace sovir::demoplan {

// Failure with "FILE:LINE: what" on anything the file gets wrong.
PartDesign ReadDesignFile(const std::string& path);

}  // namespace sovir::demoplan
