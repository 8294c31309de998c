#include "db.h"

#include <sqlite3.h>

namespace qvs {

Db::~Db() { close(); }

void Db::open(const QString& path) {
  close();
  if (sqlite3_open_v2(path.toUtf8().constData(), &handle_,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr) != SQLITE_OK) {
    const QString msg = handle_ ? QString::fromUtf8(sqlite3_errmsg(handle_)) : QStringLiteral("out of memory");
    close();
    throw DbError(("cannot open database: " + msg).toStdString());
  }
  sqlite3_busy_timeout(handle_, 5000);
  exec(QStringLiteral("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON;"));
}

void Db::close() {
  if (handle_) sqlite3_close_v2(handle_);
  handle_ = nullptr;
}

void Db::exec(const QString& sql) {
  char* err = nullptr;
  if (sqlite3_exec(handle_, sql.toUtf8().constData(), nullptr, nullptr, &err) != SQLITE_OK) {
    const std::string msg = err ? err : "error";
    sqlite3_free(err);
    throw DbError(msg);
  }
}

static void bindAll(sqlite3_stmt* st, const QVariantList& binds) {
  for (int i = 0; i < binds.size(); ++i) {
    const QVariant& v = binds[i];
    const int idx = i + 1;
    if (!v.isValid() || v.isNull()) {
      sqlite3_bind_null(st, idx);
      continue;
    }
    switch (v.typeId()) {
      case QMetaType::Bool:
      case QMetaType::Int:
      case QMetaType::UInt:
      case QMetaType::LongLong:
      case QMetaType::ULongLong: sqlite3_bind_int64(st, idx, v.toLongLong()); break;
      case QMetaType::Double:
      case QMetaType::Float: sqlite3_bind_double(st, idx, v.toDouble()); break;
      case QMetaType::QByteArray: {
        const QByteArray b = v.toByteArray();
        sqlite3_bind_blob(st, idx, b.constData(), int(b.size()), SQLITE_TRANSIENT);
        break;
      }
      default: {
        const QByteArray t = v.toString().toUtf8();
        sqlite3_bind_text(st, idx, t.constData(), int(t.size()), SQLITE_TRANSIENT);
      }
    }
  }
}

QList<QVariantMap> Db::query(const QString& sql, const QVariantList& binds) {
  QList<QVariantMap> rows;
  eachRow(sql, binds, [&rows](sqlite3_stmt* st) {
    QVariantMap row;
    const int n = sqlite3_column_count(st);
    for (int c = 0; c < n; ++c) {
      const QString name = QString::fromUtf8(sqlite3_column_name(st, c));
      switch (sqlite3_column_type(st, c)) {
        case SQLITE_INTEGER: row.insert(name, qlonglong(sqlite3_column_int64(st, c))); break;
        case SQLITE_FLOAT: row.insert(name, sqlite3_column_double(st, c)); break;
        case SQLITE_NULL: row.insert(name, QVariant()); break;
        case SQLITE_BLOB:
          row.insert(name,
                     QByteArray(static_cast<const char*>(sqlite3_column_blob(st, c)), sqlite3_column_bytes(st, c)));
          break;
        default:
          row.insert(name, QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, c)),
                                             sqlite3_column_bytes(st, c)));
      }
    }
    rows.append(row);
  });
  return rows;
}

void Db::eachRow(const QString& sql, const QVariantList& binds, const std::function<void(sqlite3_stmt*)>& row) {
  sqlite3_stmt* st = nullptr;
  const QByteArray s = sql.toUtf8();
  if (sqlite3_prepare_v2(handle_, s.constData(), int(s.size()), &st, nullptr) != SQLITE_OK)
    throw DbError(sqlite3_errmsg(handle_));
  bindAll(st, binds);
  for (;;) {
    const int rc = sqlite3_step(st);
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_ROW) {
      const std::string msg = sqlite3_errmsg(handle_);
      sqlite3_finalize(st);
      throw DbError(msg);
    }
    try {
      row(st);
    } catch (...) {
      sqlite3_finalize(st);
      throw;
    }
  }
  sqlite3_finalize(st);
}

QVariantMap Db::one(const QString& sql, const QVariantList& binds) {
  const auto rows = query(sql, binds);
  return rows.isEmpty() ? QVariantMap() : rows.first();
}

int Db::run(const QString& sql, const QVariantList& binds) {
  query(sql, binds);
  return sqlite3_changes(handle_);
}

int Db::userVersion() { return one(QStringLiteral("PRAGMA user_version")).value("user_version").toInt(); }

void Db::setUserVersion(int v) { exec(QStringLiteral("PRAGMA user_version=%1").arg(v)); }

Transaction::Transaction(Db& db) : db_(db) { db_.exec(QStringLiteral("BEGIN IMMEDIATE")); }

Transaction::~Transaction() {
  if (!done_) {
    try {
      db_.exec(QStringLiteral("ROLLBACK"));
    } catch (...) {
    }
  }
}

void Transaction::commit() {
  db_.exec(QStringLiteral("COMMIT"));
  done_ = true;
}

}  // namespace qvs
