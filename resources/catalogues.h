// The message catalogue sources compiled into each program (UTF-8 text in
// the format of foundation/messages.h). Each program links its own library
// sovir_catalogue_<program> and uses only its function.
#pragma once

namespace sovir::resources {
const char* svpwCatalogue();
const char* svadmCatalogue();
const char* svprnCatalogue();
const char* svintCatalogue();
const char* svdbCatalogue();
}  // namespace sovir::resources
