// Finders of two house rules in a source text (the README's Conventions):
// - a failure is logged as a warning: a qCDebug statement whose text reports
//   one (❌, ⚠️, "failed", "error:", "ไม่สำเร็จ", "ล้มเหลว") is a fault;
// - an empty catch says why: a catch body that holds neither code nor a
//   comment is a fault;
// - the token and store headers are written by net/ alone: a text
//   "x-brand-id" or "x-pos-token", or one that begins "Bearer ", elsewhere
//   is a fault;
// - the catalogue tables (products, categories, master_categories, tables,
//   discounts, discount_products) are read and written by data/ alone: an SQL
//   text naming one elsewhere is a fault.
#pragma once

#include <QList>
#include <QString>

namespace qvlayout {

struct SourceFinding {
  int line = 0;  // 1-based
  QString code;  // the statement or the catch, on one line
};

// Every qCDebug statement whose string literals report a failure, in source order.
QList<SourceFinding> findFailuresLoggedAsDebug(const QString& source);

// Every catch whose body is empty: no statement and no comment.
QList<SourceFinding> findSilentCatches(const QString& source);

// Every text (adjacent literals joined) that is a store or token header's
// name or begins a Bearer value.
QList<SourceFinding> findHandWrittenStoreHeaders(const QString& source);

// Every text (adjacent literals joined) of SQL that names a catalogue table
// after FROM, INTO, UPDATE, JOIN, TABLE or ON.
QList<SourceFinding> findCatalogueSql(const QString& source);

}  // namespace qvlayout
