// Registers the tables: the table management screen with the screen list
// (route, first-screen name, permission, drawer entry) and the table bills
// and held bills with the POS screen.
#pragma once

namespace qv {

void installTables();

}  // namespace qv
