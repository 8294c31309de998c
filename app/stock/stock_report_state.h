// The states of the two read-only stock screens: the balance
// (`StockBalanceScreenState`: GET "/stock/list" and "/stock/overview"
// together, search, status filter, figures) and the transaction history
// (`StockImportHistoryScreenState`: GET "/stock/history", shown 20 at a time).
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <functional>

#include <qcoro/qcorotask.h>

#include "stock/stock_rules.h"

namespace qv::stock {

class StockBalanceScreenState : public QObject {
  Q_OBJECT
 public:
  static inline const QString kLoginAgain = QStringLiteral("กรุณาล็อกอินใหม่");
  static inline const QString kLoadFailed = QStringLiteral("โหลดข้อมูลสต็อกผิดพลาด");

  explicit StockBalanceScreenState(QString initialFilter, QObject* parent = nullptr);

  bool isLoading = true;
  QString selectedFilter;
  QString imageBase;
  QString brandId;
  QString searchText;
  QList<QVariantMap> allItems;
  QList<QVariantMap> filteredItems;
  QVariantMap overview;
  int loadsFinished() const { return loadsFinished_; }
  // What a failed load says (shown as the error toast).
  std::function<void(const QString&)> onError;

  // The rows of a load: their figures and search keys made once here.
  void setItems(QList<QVariantMap> items);
  // Both reads together; an answer overtaken by a later load is dropped.
  QCoro::Task<> fetchData();
  void setSearch(const QString& text);
  void setFilter(const QString& key);
  void applyFilter();
  BalanceFigures figures() const { return figures_; }
  QString getImageUrl(const QVariantMap& row) const;
  // The first three of the overview's recent transactions.
  QList<QVariantMap> recentReceipts() const;

 signals:
  void changed();

 private:
  int loadNumber_ = 0;
  int loadsFinished_ = 0;
  BalanceFigures figures_;
  // Per row of allItems: name, barcode and SKU in lower case, one line each,
  // and the status key.
  QStringList searchKeys_;
  QStringList statusKeys_;
};

class StockImportHistoryScreenState : public QObject {
  Q_OBJECT
 public:
  static constexpr int kStep = 20;
  static constexpr int kMoreDelayMs = 250;
  // The server's answer holds the newest this many at most.
  static constexpr int kServerMax = 1000;

  explicit StockImportHistoryScreenState(QObject* parent = nullptr);

  bool isLoading = true;
  QString errorMessage;
  QString brandId;
  QString imageBase;
  int visibleCount = kStep;
  bool isLoadingMore = false;
  QList<QVariantMap> transactions;
  int loadsFinished() const { return loadsFinished_; }

  QCoro::Task<> fetchHistory();
  // 20 more after a short pause; nothing while one waits or all are shown.
  void loadMore();
  int shown() const { return int(qMin<qsizetype>(visibleCount, transactions.size())); }
  // The answer was full: older transactions may be left out.
  bool olderLeftOut() const { return transactions.size() >= kServerMax; }
  QString getImageUrl(const QVariant& picture) const;

 signals:
  void changed();

 private:
  int loadNumber_ = 0;
  int loadsFinished_ = 0;
};

}  // namespace qv::stock
