// The movement history's state: pages of 20 movements, the five filter
// chips, the day groups and bill groups, and the texts of each movement.
#pragma once

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

namespace qv::ingredients {

// One entry of a day: a bill (its order id and that day's movements of it)
// or a single movement.
struct HistoryRowItem {
  bool isBill = false;
  QString orderId;
  QList<QVariantMap> movements;
};

struct HistoryDayGroup {
  QString name;
  QList<QVariantMap> movements;
};

// A day of the list as the screen shows it: its heading, its number of
// movements and its entries (bills and single movements).
struct HistoryDay {
  QString name;
  int count = 0;
  QList<HistoryRowItem> items;
};

class IngredientHistoryScreenState : public QObject {
  Q_OBJECT
 public:
  using Fetch = std::function<QCoro::Task<QList<QVariantMap>>(int page)>;
  explicit IngredientHistoryScreenState(QObject* parent = nullptr);

  static inline const QString kTitle = QStringLiteral("ประวัติวัตถุดิบ");
  static inline const QString kEndLine = QStringLiteral("— แสดงรายการทั้งหมดแล้ว —");
  static inline const QString kEmptyAll = QStringLiteral("ยังไม่มีประวัติการเคลื่อนไหว");
  static inline const QString kEmptyFiltered = QStringLiteral("ไม่พบรายการในหมวดนี้");
  static inline const QString kNoDate = QStringLiteral("ไม่ระบุวันที่");
  static inline const QString kDefaultName = QStringLiteral("วัตถุดิบ");
  static inline const QString kRecipeDeduct = QStringLiteral("ตัดสต็อกตามสูตร");
  static inline const QString kSaleNoBill = QStringLiteral("ตัดตามสูตรขาย");

  // The page source; the ingredient client unless a test gives another.
  void setFetch(Fetch fetch) { fetch_ = std::move(fetch); }

  QList<QVariantMap> movements;
  bool isLoading = true;
  std::optional<QString> errorMessage;
  int page = 1;
  bool hasMore = true;
  bool isLoadingMore = false;
  QString filterKey = QStringLiteral("ALL");

  QCoro::Task<> load();
  QCoro::Task<> loadMore();
  void setFilter(const QString& key);
  // The end line shows: no more pages and at least 20 movements loaded.
  bool showsEndLine() const;

  // Movements that pass the filter, grouped by day in list order.
  QList<HistoryDayGroup> dayGroups(const QDateTime& localNow) const;
  // The same days with their entries grouped by bill (groupDayMovements).
  // Each movement's day, type and bill are read once and kept while the
  // loaded movements stay the same or grow, so a chip tap only walks them.
  QList<HistoryDay> days(const QDateTime& localNow) const;
  static bool passes(const QString& filterKey, const QVariantMap& movement);
  static std::optional<QDateTime> timeOf(const QVariantMap& movement);
  static QString formatDateGroup(const std::optional<QDateTime>& localTime, const QDateTime& localNow);
  static QList<HistoryRowItem> groupDayMovements(const QList<QVariantMap>& day);
  static QString typeLabel(const QString& type);
  // The badge text of a type ("" for none) and its ink and ground.
  struct Badge {
    QString text;
    QRgb ink = 0, ground = 0;
  };
  static Badge typeBadge(const QString& type);
  static QString cleanNote(const QVariant& note);
  static QString timeText(const QVariantMap& movement);
  static QString shortOrderId(const QString& orderId);
  static QString amountText(const QVariantMap& movement);
  static bool isIncoming(const QVariantMap& movement);
  static QVariantMap ingredientOf(const QVariantMap& movement);
  static QString singleSubtitle(const QVariantMap& movement);
  static QString billHeaderTail(const HistoryRowItem& bill);

 signals:
  void changed();

 private:
  struct MovementKeys {
    QString day, type, saleOrder;
  };
  // The keys of the movements as they were read; a movement whose map is
  // no longer the one read is read again.
  struct KeyCache {
    QDate today;
    QList<QVariantMap> read;
    std::vector<MovementKeys> keys;
  };
  const std::vector<MovementKeys>& movementKeys(const QDateTime& localNow) const;
  mutable KeyCache keyCache_;
  Fetch fetch_;
  int generation_ = 0;
};

}  // namespace qv::ingredients
