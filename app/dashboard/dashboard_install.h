// Registers the dashboard: its screen with the screen list (route,
// first-screen name, permission, drawer entry) and today's summary dialog as
// the POS bill column's title action. The shell's installProgramHooks calls
// it once.
#pragma once

namespace qv::dashboard {

void installDashboard();

}  // namespace qv::dashboard
