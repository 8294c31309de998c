// A few more demo tables beside the ten of the seed: a third and a fourth
// zone for the table screen. Kept out of the seed, so the demo bills, which
// run before it, sit on the seed's ten tables as ever.
#pragma once

namespace qvs {

class Store;

// Adds the tables once (a repeat finds them and adds none); the number added.
int seedDemoTables(Store& store);

}  // namespace qvs
