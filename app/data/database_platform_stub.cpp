// The desktop form of the database platform: SQLite is linked into the app,
// so set-up only checks that the library answers.
#include <sqlite3.h>

#include "data/database_platform.h"
#include "data/sqlite_database.h"

namespace qv::db {

namespace {
bool g_ready = false;
}

void initializeDatabasePlatform() {
  if (g_ready) return;
  if (sqlite3_threadsafe() == 0) throw DbError("SQLite was built without thread support");
  sqlite3* db = nullptr;
  const int rc = sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  sqlite3_close_v2(db);
  if (rc != SQLITE_OK) throw DbError("SQLite cannot open an in-memory database", rc);
  g_ready = true;
}

bool databasePlatformReady() { return g_ready; }

}  // namespace qv::db
