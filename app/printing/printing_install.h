// Registers the printing side with the services that may not name it: the
// background starters (automatic printing, printer keep-alive), the maker
// API client's builder of the cloud printer config, and the print-failed
// dialog's link to the receipt settings page. The shell's
// installProgramHooks calls it once.
#pragma once

namespace qv {

void installPrinting();

}  // namespace qv
