/*
 * Writes SQLite rows straight into a byte buffer as JSON, without building a document in between.
 * rows drives it: it steps through a query, turns column names into keys once, and writes each
 * cell by its column kind, through value for plain ones and storedJson for columns that already
 * hold JSON text. The string functions do the escaping for keys and texts alike. object then joins
 * finished pieces of JSON under named keys. The functions append to the caller's buffer, so the
 * order of calls is the order of the output.
 */
#include "json_rows.h"

#include <QLocale>
#include <cmath>
#include <cstring>
#include <sqlite3.h>
#include <vector>

#include "db.h"

namespace qvs::json {

// Scans for bytes that need escaping and copies the stretches between them whole: for a"b it
// writes a, then the escaped quote, then b after the loop.
void string(QByteArray& out, const char* s, qsizetype n) {
  static const char kHex[] = "0123456789abcdef";
  out.append('"');
  qsizetype run = 0;  // bytes copied as they are, in one go
  for (qsizetype i = 0; i < n; ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    // The unsigned type matters: UTF-8 bytes from 0x80 up would be negative as signed char and be
    // taken for control characters.
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(s + run, i - run);
    run = i + 1;
    switch (c) {
      case '"': out.append("\\\"", 2); break;
      case '\\': out.append("\\\\", 2); break;
      case '\n': out.append("\\n", 2); break;
      case '\r': out.append("\\r", 2); break;
      case '\t': out.append("\\t", 2); break;
      case '\b': out.append("\\b", 2); break;
      case '\f': out.append("\\f", 2); break;
      default: {
        const char esc[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
        out.append(esc, 6);
      }
    }
  }
  out.append(s + run, n - run);
  out.append('"');
}

void string(QByteArray& out, const QString& s) {
  const QByteArray u = s.toUtf8();
  string(out, u.constData(), u.size());
}

// Null gives a null array. The text is fetched before its size, because the fetch may convert the
// value and the size must be that of the converted text.
QByteArray text(sqlite3_stmt* st, int c) {
  if (sqlite3_column_type(st, c) == SQLITE_NULL) return {};
  const char* t = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
  return QByteArray(t, sqlite3_column_bytes(st, c));
}

void value(QByteArray& out, sqlite3_stmt* st, int c) {
  switch (sqlite3_column_type(st, c)) {
    case SQLITE_INTEGER: out.append(QByteArray::number(qlonglong(sqlite3_column_int64(st, c)))); return;
    case SQLITE_FLOAT: {
      const double d = sqlite3_column_double(st, c);
      // JSON has no infinity or NaN. Whole doubles below 2^53 go out as integers, so 3.0 is
      // written 3; the rest use the fewest digits that read back the same.
      if (!std::isfinite(d))
        out.append("null", 4);
      else if (d == std::floor(d) && std::fabs(d) < 9007199254740992.0)
        out.append(QByteArray::number(qlonglong(d)));
      else
        out.append(QByteArray::number(d, 'g', QLocale::FloatingPointShortest));
      return;
    }
    case SQLITE_NULL: out.append("null", 4); return;
    default: {
      const char* t = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
      string(out, t, sqlite3_column_bytes(st, c));
    }
  }
}

namespace {

// The stored JSON text of a column when it is a list (or, `map`, a map).
bool storedJson(sqlite3_stmt* st, int c, bool map, const char** text, int* size) {
  // Skips leading blanks and looks at the first character only; the text is not parsed, so it must
  // be valid JSON as stored. The pointer handed back is SQLite's memory and holds only until the
  // next step.
  if (sqlite3_column_type(st, c) == SQLITE_NULL) return false;
  const char* t = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
  int n = sqlite3_column_bytes(st, c);
  while (n > 0 && (*t == ' ' || *t == '\n' || *t == '\r' || *t == '\t')) ++t, --n;
  if (n == 0 || !(*t == '[' || (map && *t == '{'))) return false;
  *text = t;
  *size = n;
  return true;
}

}  // namespace

// Writes the objects with commas between them but no surrounding brackets, which are the caller's
// part. Returns the number of rows, 0 leaving the buffer as it was.
qsizetype rows(QByteArray& out, Db& db, const QString& sql, const QVariantList& binds,
               std::initializer_list<std::pair<const char*, Column>> columns, const More& more) {
  std::vector<QByteArray> keys;  // '"name":' of each column
  std::vector<Column> kinds;
  qsizetype n = 0;
  db.eachRow(sql, binds, [&](sqlite3_stmt* st) {
    // Names are read and escaped at the first row and reused after it. Columns not listed by the
    // caller are Plain.
    if (keys.empty()) {
      const int count = sqlite3_column_count(st);
      for (int c = 0; c < count; ++c) {
        const char* name = sqlite3_column_name(st, c);
        QByteArray key;
        string(key, name, qsizetype(std::strlen(name)));
        key.append(':');
        keys.push_back(key);
        Column kind = Column::Plain;
        for (const auto& [column, k] : columns)
          if (std::strcmp(column, name) == 0) kind = k;
        kinds.push_back(kind);
      }
    }
    if (n++) out.append(',');
    out.append('{');
    for (size_t c = 0; c < keys.size(); ++c) {
      if (c) out.append(',');
      out.append(keys[c]);
      const int col = int(c);
      const char* t = nullptr;
      int size = 0;
      switch (kinds[c]) {
        case Column::Plain: value(out, st, col); break;
        // Null reads as 0 and so becomes false.
        case Column::Bool: out.append(sqlite3_column_int64(st, col) != 0 ? "true" : "false"); break;
        case Column::List:
          if (storedJson(st, col, false, &t, &size))
            out.append(t, size);
          else
            out.append("[]", 2);
          break;
        case Column::Json:
          // Lists and maps are copied raw, null or empty text becomes null, and other text such as
          // abc is written as a quoted string.
          if (storedJson(st, col, true, &t, &size))
            out.append(t, size);
          else if (sqlite3_column_type(st, col) == SQLITE_NULL || sqlite3_column_bytes(st, col) == 0)
            out.append("null", 4);
          else
            value(out, st, col);
          break;
      }
    }
    // The extra members come after the columns, inside the same object, so the callback has to
    // write its own leading comma.
    if (more) more(out, st);
    out.append('}');
  });
  return n;
}

// Values are inserted as they are and must already be JSON; only the keys are escaped.
QByteArray object(std::initializer_list<std::pair<const char*, QByteArray>> members) {
  qsizetype size = 2;
  // The 4 covers two quotes, a colon and a comma: {"a":1} reserves 2 + 1 + 1 + 4 = 8 and uses 7.
  // It is only a reserve, so a key that grows by escaping still fits.
  for (const auto& m : members) size += qsizetype(std::strlen(m.first)) + m.second.size() + 4;
  QByteArray out;
  out.reserve(size);
  out.append('{');
  bool first = true;
  for (const auto& [key, v] : members) {
    if (!first) out.append(',');
    first = false;
    string(out, key, qsizetype(std::strlen(key)));
    out.append(':');
    out.append(v);
  }
  out.append('}');
  return out;
}

}  // namespace qvs::json
