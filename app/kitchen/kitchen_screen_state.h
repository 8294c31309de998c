// The kitchen screen's state: the store's open orders in two lists (waiting,
// being prepared), the chosen tab, the loads of GET "/kitchen/orders" and the
// changes the cards send (accept, finish, an item cancelled or restored, the
// whole order cancelled). Nothing is kept on this device: every change is
// sent and the list is then loaded again. Live changes of the store's orders
// reach it from the realtime socket as "NEW_ORDER" and "SILENT_UPDATE".
//
// Loads: a load started while another runs makes the older one's answer
// stale (it is dropped when it arrives); live messages that arrive during a
// load ask for one more load after it, however many they are, and loads for
// live messages start at most every kLiveLoadGapMs, so a burst of changes
// costs a few loads, not one each.
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <optional>
#include <utility>

#include <qcoro/qcorotask.h>

namespace qv::kitchen {

// The texts the kitchen reads; tests compare against these names.
inline const QString kTitle = QStringLiteral("ระบบจัดการครัว");
inline const QString kSubtitle = QStringLiteral("จัดการออเดอร์ของร้าน");
inline const QString kPendingTab = QStringLiteral("รอรับ");
inline const QString kPreparingTab = QStringLiteral("กำลังทำ");
inline const QString kNoOrders = QStringLiteral("ไม่มีออเดอร์");
inline const QString kLoadingText = QStringLiteral("กำลังเตรียม POS Quorvane");
inline const QString kAccept = QStringLiteral("รับออเดอร์");
inline const QString kFinish = QStringLiteral("ทำเสร็จแล้ว");
inline const QString kUnnamed = QStringLiteral("ไม่ระบุชื่อ");
inline const QString kCancelTitle = QStringLiteral("ยกเลิกออเดอร์");
inline const QString kCancelSubtitle = QStringLiteral("โปรดยืนยันการยกเลิก");
inline const QString kCancelQuestion = QStringLiteral("ต้องการยกเลิกออเดอร์นี้ทั้งหมดใช่หรือไม่?");
inline const QString kCancelNo = QStringLiteral("ปิด");
inline const QString kCancelYes = QStringLiteral("ยืนยันยกเลิก");
inline const QString kPrintSending = QStringLiteral("กำลังส่งข้อมูลไปเครื่องปริ้นห้องครัว...");
inline const QString kPrintDone = QStringLiteral("สั่งปริ้นใบออเดอร์เข้าครัวสำเร็จ!");
inline const QString kPrintFailed = QStringLiteral("พิมพ์ออเดอร์ครัวไม่สำเร็จ");
inline const QString kWalkIn = QStringLiteral("Walk-in");
inline const QString kKitchenCashier = QStringLiteral("Kitchen System");

inline const QString kTabPending = QStringLiteral("pending");
inline const QString kTabPreparing = QStringLiteral("preparing");

// What one item row of a card shows.
struct KitchenItemLine {
  QString id;
  QString status;        // as received
  QString quantityText;  // the quantity followed by "x"
  QString name;          // "product_name", else kUnnamed
  QString variant;       // empty when absent or "normal"
  QString note;          // empty when blank
  bool cancelled = false;
};

class KitchenScreenState : public QObject {
  Q_OBJECT
 public:
  static constexpr qint64 kLiveLoadGapMs = 400;

  explicit KitchenScreenState(QString brandId, QObject* parent = nullptr);
  ~KitchenScreenState() override;

  QString brandId() const { return brandId_; }

  QList<QVariantMap> pendingOrders;
  QList<QVariantMap> preparingOrders;
  bool isLoading = true;
  QString currentTab = kTabPending;
  // Counts the loads whose answer replaced the lists.
  int listsVersion = 0;

  // The orders of the chosen tab.
  const QList<QVariantMap>& shownOrders() const;
  void setCurrentTab(const QString& tab);

  // Starts listening to the store's live order changes (once the screen is
  // open); dispose() ends it and every change afterwards does nothing.
  void startListening();
  void dispose();
  bool disposed() const { return disposed_; }

  // A load started now (opening, refresh, after an action).
  QCoro::Task<> fetchKitchenOrders();
  // A live message ({"type": ...}): "NEW_ORDER" and "SILENT_UPDATE" ask for
  // a load, any other type is ignored.
  void handleMessage(const QVariantMap& message);

  QCoro::Task<> updateOrderStatus(QString orderId, QString status);
  QCoro::Task<> toggleItemStatus(QString itemId, QString currentStatus);
  // The request of a confirmed cancel (the screen asks first).
  QCoro::Task<> sendCancelOrder(QString orderId);

  // Loads sent since the state was made, and whether one is under way.
  int loadsStarted() const { return loadsStarted_; }
  bool loadRunning() const { return running_ > 0; }
  bool loadQueued() const { return queued_; }

  // ---- rules, public for their tests ------------------------------------
  // The orders whose "status" is "pending", and those whose "status" is
  // "preparing", each in the received order.
  static std::pair<QList<QVariantMap>, QList<QVariantMap>> splitByStatus(const QList<QVariantMap>& orders);
  // "HH:mm น." in local time; "" for no text or one that is no time.
  static QString formatTime(const QVariant& createdAt);
  // The kitchen ticket of an order, as the printing engine reads it.
  static QVariantMap kitchenTicket(const QVariantMap& order);
  // The status a tap on an item sends.
  static QString toggledItemStatus(const QString& currentStatus);
  static KitchenItemLine itemLine(const QVariantMap& item);
  static QList<KitchenItemLine> itemLines(const QVariantMap& order);
  // The card's chip: the table label upper-cased, "-" when absent.
  static QString tableChip(const QVariantMap& order);
  // Whether a POST answer counts: its body's "success" is true, whatever
  // the HTTP status. Throws when the body is no JSON object.
  static bool answerSucceeded(const QByteArray& body);
  // A realtime change as the kitchen hears it: "NEW_ORDER" for an order or
  // item inserted (or a new-order broadcast), "SILENT_UPDATE" for one
  // changed, "" for anything else.
  static QString messageTypeOf(const QString& table, const QString& type, bool broadcast);

 signals:
  // The lists, the loading flag or the tab changed.
  void changed();
  // A load ended, applied or not.
  void loadFinished();

 private:
  QCoro::Task<> load(quint64 generation);
  QCoro::Task<QByteArray> post(QString url, QVariantMap body);
  // Sends a change; a body whose "success" is true reloads the list, any
  // failure is the error line.
  QCoro::Task<> sendThenReload(QString url, QVariantMap body, QString errorLine);
  void finishLoad(quint64 generation);
  // Starts the load live messages asked for, now or once the gap has passed.
  void runQueuedLoad();

  QString brandId_;
  bool disposed_ = false;
  bool listening_ = false;
  quint64 generation_ = 0;
  int running_ = 0;
  bool queued_ = false;
  int loadsStarted_ = 0;
  qint64 lastLiveLoadAt_ = -1;
  quint64 queuedTimer_ = 0;
};

}  // namespace qv::kitchen
