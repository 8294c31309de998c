/*
 * Turns loosely typed server and input values into the counts, statuses, texts and addresses the
 * stock screens use. Values are read leniently: what cannot be read becomes 0, "-" or an empty
 * text instead of an error. wholeCount is the base of the quantity rules, so statuses, figures,
 * draft totals and history sums cut fractions alike. The functions keep no state and can be called
 * in any order.
 */
#include "stock/stock_rules.h"

#include <QLocale>
#include <QTimeZone>
#include <cmath>

#include "core/iso_date_time.h"
#include "core/value_reader.h"
#include "net/cors_helper.h"
#include "stock/stock_palette.h"

namespace qv::stock {

qint64 wholeCount(const QVariant& v) {
  const std::optional<double> d = read::number(v);
  if (!d || !std::isfinite(*d)) return 0;
  // Up to this bound a double still holds every whole number exactly and fits a qint64. Beyond it
  // the result is 0, not the bound.
  if (std::fabs(*d) > 9e15) return 0;
  return qint64(std::trunc(*d));
}

double moneyValue(const QVariant& v) {
  const std::optional<double> d = read::number(v);
  return d && std::isfinite(*d) ? *d : 0;
}

StockStatus statusOf(qint64 q) {
  if (q <= 0) return StockStatus::Out;
  if (q <= 5) return StockStatus::Low;
  return StockStatus::Normal;
}

QString statusKey(StockStatus s) {
  switch (s) {
    case StockStatus::Out: return QStringLiteral("out");
    case StockStatus::Low: return QStringLiteral("low");
    case StockStatus::Normal: break;
  }
  return QStringLiteral("normal");
}

QString statusLabel(StockStatus s) {
  switch (s) {
    case StockStatus::Out: return kStatusOut;
    case StockStatus::Low: return kStatusLow;
    case StockStatus::Normal: break;
  }
  return kStatusNormal;
}

// Every row lands in exactly one status, so normal, low and out add up to rows. A negative
// quantity counts as out but lowers neither pieces nor value: quantities 10, 3 and -2 at price 20
// give 13 pieces worth 260.
BalanceFigures balanceFigures(const QList<QVariantMap>& rows) {
  BalanceFigures f;
  f.rows = int(rows.size());
  for (const QVariantMap& r : rows) {
    const qint64 q = wholeCount(r.value("quantity"));
    switch (statusOf(q)) {
      case StockStatus::Out: ++f.out; break;
      case StockStatus::Low: ++f.low; break;
      case StockStatus::Normal: ++f.normal; break;
    }
    if (q > 0) {
      f.pieces += q;
      f.value += double(q) * moneyValue(r.value("price"));
    }
  }
  return f;
}

RatioWeights ratioWeights(const BalanceFigures& f) {
  // Dividing by 1 when there are no rows avoids 0/0 and leaves normal at 100, weight 1000.
  const double total = f.rows > 0 ? f.rows : 1;
  const double out = f.out / total * 100;
  const double low = f.low / total * 100;
  // Taken as the remainder, not from f.normal. Weights are cut, so they may miss 1000 slightly:
  // one row of each status gives 333, 333 and 333.
  const double normal = 100 - out - low;
  RatioWeights w;
  w.out = out > 0 ? int(out * 10) : 0;
  w.low = low > 0 ? int(low * 10) : 0;
  w.normal = normal > 0 ? int(normal * 10) : 0;
  return w;
}

QString groupedCount(qint64 n) {
  QLocale c(QLocale::C);
  // The C locale leaves out group separators unless its number options are reset.
  c.setNumberOptions(QLocale::DefaultNumberOptions);
  return c.toString(n);
}

QString formatCurrency(double baht) {
  const double r = std::isfinite(baht) ? std::round(baht) : 0;
  const QString digits = groupedCount(qint64(std::fabs(r)));
  // The sign is tested after rounding, so -0.4 shows as "฿0", while -1234.5 rounds away from zero
  // to "-฿1,235".
  return (r < 0 ? QStringLiteral("-฿") : QStringLiteral("฿")) + digits;
}

QString formatTime(const QVariant& iso) {
  const QString t = read::trimmed(iso);
  if (t.isEmpty()) return QStringLiteral("-");
  const QDateTime dt = read::isoDateTime(t);
  if (!dt.isValid()) return QStringLiteral("-");
  const QDateTime l = dt.toLocalTime();
  return QStringLiteral("%1/%2/%3 %4")
      .arg(l.date().day())
      .arg(l.date().month())
      .arg(l.date().year())
      .arg(l.time().toString(QStringLiteral("HH:mm")));
}

QString pictureUrl(const QString& imageBase, const QString& brandId, const QString& name) {
  const QString n = name.trimmed();
  if (n.isEmpty()) return {};
  // A full address skips the folder logic but still goes through the proxy wrapper, as built ones
  // do.
  if (n.startsWith(QLatin1String("http://")) || n.startsWith(QLatin1String("https://"))) return wrapWebCorsProxy(n);
  QString path = n;
  while (path.startsWith(QLatin1Char('/'))) path.remove(0, 1);
  QString base = imageBase.trimmed();
  while (base.endsWith(QLatin1Char('/'))) base.chop(1);
  QString brand = brandId.trimmed();
  while (brand.startsWith(QLatin1Char('/'))) brand.remove(0, 1);
  while (brand.endsWith(QLatin1Char('/'))) brand.chop(1);
  // The "/" after the brand keeps similar folder names apart: for brand "b1", "b1/a.png" stays as
  // it is, while "b12/a.png" becomes "b1/b12/a.png". Without a brand the path sits directly under
  // the base.
  const bool inFolder = brand.isEmpty() || path == brand || path.startsWith(brand + QLatin1Char('/'));
  const QString url =
      inFolder ? base + QLatin1Char('/') + path : base + QLatin1Char('/') + brand + QLatin1Char('/') + path;
  return wrapWebCorsProxy(url);
}

QString pictureName(const QVariantMap& row) {
  for (const char* key : {"image_url", "image", "image_name", "thumbnail", "photo"}) {
    const QVariant v = row.value(QLatin1String(key));
    if (!read::absent(v)) return read::text(v);
  }
  return {};
}

QString getTypeLabel(const QString& type) {
  if (type == kWaste) return QStringLiteral("ของเสีย");
  if (type == kDamaged) return QStringLiteral("ชำรุด");
  if (type == kCorrection) return QStringLiteral("แก้ยอด");
  // An unknown type shows its raw key, and getTypeColor gives it the blue grey.
  return type;
}

QColor getTypeColor(const QString& type) {
  namespace spal = stock_palette;
  if (type == kWaste) return QColor::fromRgba(spal::kWasteRed);
  if (type == kDamaged) return QColor::fromRgba(spal::kDamagedOrange);
  if (type == kCorrection) return QColor::fromRgba(spal::kCorrectionGreen);
  return QColor::fromRgba(spal::kOtherBlueGrey);
}

qint64 signedAdjustQty(const QString& type, qint64 typed) {
  // Typing 3 for waste stores -3; a correction or an unknown type keeps the sign as typed.
  return type == kWaste || type == kDamaged ? -typed : typed;
}

qint64 typedQuantity(const QString& text) {
  bool ok = false;
  const qint64 v = text.trimmed().toLongLong(&ok);
  // 0 also stands for unusable input. One million itself passes, 1000001 does not, and "5.0" fails
  // here although wholeCount accepts it.
  if (!ok || std::llabs(v) > 1000000) return 0;
  return v;
}

qint64 draftTotal(const QList<QVariantMap>& drafts) {
  qint64 sum = 0;
  // Signed quantities offset each other: drafts of -3 and 5 total 2.
  for (const QVariantMap& d : drafts) sum += wholeCount(d.value("qty"));
  return sum;
}

QString signedText(qint64 n) { return n >= 1 ? QStringLiteral("+%1").arg(n) : QString::number(n); }

QString adjustRefNo(const QString& typed, qint64 nowMs) {
  const QString t = typed.trimmed();
  if (!t.isEmpty()) return t;
  // For a 13-digit time the last six digits remain: 1700000123456 gives "ADJ-123456".
  return QStringLiteral("ADJ-") + QString::number(nowMs).mid(7);
}

qint64 lineChange(const QVariantMap& log) { return wholeCount(log.value("change_amount")); }

qint64 netPieces(const QVariantMap& transaction) {
  qint64 sum = 0;
  // Each line is cut before adding, so two changes of 1.5 make 2, not 3.
  for (const QVariantMap& l : read::maps(transaction.value("stock_logs"))) sum += lineChange(l);
  return sum;
}

}  // namespace qv::stock
