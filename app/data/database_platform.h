// Start-up of the SQLite binding, called once before the first open.
#pragma once

namespace qv::db {

// Proves the SQLite library works (an in-memory database opened and closed)
// and makes our binding the one every open goes through. Throws DbError when
// SQLite cannot be used.
void initializeDatabasePlatform();
bool databasePlatformReady();

}  // namespace qv::db
