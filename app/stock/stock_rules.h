// The product stock screens' reading and writing rules: counts, statuses,
// money and time texts, picture addresses, adjustment types and the signed
// totals of the drafts. Plain functions; no widgets, no storage.
#pragma once

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>

namespace qv::stock {

// Pieces: a whole-valued number or numeric text is that number ("5.0" is 5);
// other fractions are cut toward zero; anything else is 0.
qint64 wholeCount(const QVariant& v);
// Money: a number or numeric text; anything else is 0.
double moneyValue(const QVariant& v);

enum class StockStatus { Normal, Low, Out };
// 0 or less: out of stock; 1 to 5: low; above 5: normal.
StockStatus statusOf(qint64 quantity);
// The filter keys "all", "normal", "low", "out".
QString statusKey(StockStatus s);
inline const QString kStatusNormal = QStringLiteral("ปกติ");
inline const QString kStatusLow = QStringLiteral("ใกล้หมด");
inline const QString kStatusOut = QStringLiteral("หมดสต็อก");
QString statusLabel(StockStatus s);

// The figures of a balance list (every row, never a search result).
struct BalanceFigures {
  int rows = 0, normal = 0, low = 0, out = 0;
  qint64 pieces = 0;  // the quantities above 0
  double value = 0;   // quantity x price over rows of 1 or more
};
BalanceFigures balanceFigures(const QList<QVariantMap>& rows);

// The ratio bar's widths in tenths of a percent: normal, low, out; a share of
// 0 has weight 0. No rows: wholly normal.
struct RatioWeights {
  int normal = 0, low = 0, out = 0;
};
RatioWeights ratioWeights(const BalanceFigures& f);

// "฿12,346": baht rounded to the nearest whole, thousands grouped.
QString formatCurrency(double baht);
// "7/3/2025 09:05" in local time; absent or unreadable: "-".
QString formatTime(const QVariant& iso);
// The grouped whole number "1,234".
QString groupedCount(qint64 n);

// A picture's address: blank gives ""; "http://" or "https://" as it is;
// otherwise the path without its leading "/" under the image host, in the
// store's folder unless it already starts with it, with exactly one "/"
// between the parts.
QString pictureUrl(const QString& imageBase, const QString& brandId, const QString& name);
// The picture name of a product or draft row: the first of image_url, image,
// image_name, thumbnail and photo that is not null.
QString pictureName(const QVariantMap& row);

// Adjustment types.
inline const QString kWaste = QStringLiteral("WASTE");
inline const QString kDamaged = QStringLiteral("DAMAGED");
inline const QString kCorrection = QStringLiteral("CORRECTION");
QString getTypeLabel(const QString& type);
QColor getTypeColor(const QString& type);
// The stored sign of a typed quantity: minus for waste and damage.
qint64 signedAdjustQty(const QString& type, qint64 typed);

// A typed quantity: a whole integer with an optional sign; anything else 0.
qint64 typedQuantity(const QString& text);

// The sum of the drafts' qty (null as 0).
qint64 draftTotal(const QList<QVariantMap>& drafts);
// "+4" for 1 or more, else the plain number ("-3", "0").
QString signedText(qint64 n);

// "ADJ-" and the millisecond time from its eighth digit on.
QString adjustRefNo(const QString& typed, qint64 nowMs);

// History: a transaction's net pieces (each line's change cut toward zero).
qint64 netPieces(const QVariantMap& transaction);
qint64 lineChange(const QVariantMap& log);

}  // namespace qv::stock
