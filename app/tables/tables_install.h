// Registers the table bills and held bills with the POS screen.
#pragma once

namespace qv {

void installTables();

}  // namespace qv
