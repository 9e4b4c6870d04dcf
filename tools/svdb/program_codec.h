// The JSON form of CODES records in svdb dump/load: a program that decodes
// is shown in the program text form, one string per line; any other record
// keeps the generic hex form. Installed at svdb's start.
#pragma once

namespace sovir::svdb {
void InstallProgramCodec();
}  // namespace sovir::svdb
