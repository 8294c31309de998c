// JSON written straight from database rows, for the large loads: the text of
// each column escaped into the answer, the stored JSON lists copied as they
// are, with no map or JSON tree per row (a store at every bound answers some
// 14 MB, which took several times as long through a JSON tree).
#pragma once

#include <QByteArray>
#include <QString>
#include <QVariantList>
#include <functional>
#include <initializer_list>
#include <utility>

struct sqlite3_stmt;

namespace qvs {

class Db;

namespace json {

// How a column is written: as its type says; 0 or 1 as false or true; its
// stored JSON text (null when empty, the text as a string when it is no
// list or map); its stored JSON list ([] when it is none).
enum class Column { Plain, Bool, Json, List };

void string(QByteArray& out, const char* utf8, qsizetype size);
void string(QByteArray& out, const QString& s);
// The column's value by its type (a whole number without a fraction).
void value(QByteArray& out, sqlite3_stmt* st, int column);
// The text of a column (empty for null).
QByteArray text(sqlite3_stmt* st, int column);

// Each row of `sql` as an object of its columns, appended to `out` as the
// entries of a list (commas between them); `more` may add members, each
// beginning with a comma. Returns the number of rows.
using More = std::function<void(QByteArray& out, sqlite3_stmt* st)>;
qsizetype rows(QByteArray& out, Db& db, const QString& sql, const QVariantList& binds,
               std::initializer_list<std::pair<const char*, Column>> columns = {}, const More& more = {});

// {"key":value,...} from members already written as JSON.
QByteArray object(std::initializer_list<std::pair<const char*, QByteArray>> members);

}  // namespace json
}  // namespace qvs
