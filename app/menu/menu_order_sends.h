// The food menu's product order sent to the maker API: one send at a time,
// each carrying the whole order, so a newer order waiting replaces an older
// waiting one. Each send reads the stored sign-in afresh; its outcome is
// told through the toast the order came with: the server's refusal, no
// server reached, or the order's success message. Owned through a shared
// pointer: a run of sends keeps it alive across its waits.
#pragma once

#include <QJsonObject>
#include <QString>
#include <QVariantList>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "net/api_service.h"
#include "ui/catalogue/catalogue_state.h"

namespace qv::menu {

// The menu API's error text of an answer (its load's and its reorder's): the
// server's message, or an error object without a text of its own as it came.
QString menuReplyError(const QJsonObject& answer);

class MenuOrderSends : public std::enable_shared_from_this<MenuOrderSends> {
 public:
  static constexpr int kTimeoutMs = 12000;
  static inline const QString kRefused = QStringLiteral("บันทึกลำดับขึ้นเซิร์ฟเวอร์ไม่สำเร็จ (");
  static inline const QString kOffline = QStringLiteral("บันทึกลำดับในเครื่องแล้ว (ยังเชื่อมต่อเซิร์ฟเวอร์ไม่ได้)");

  // A reorder answer's verdict: taken only as a 200 of {"success": true};
  // its message the server's error, else "Status <code>".
  struct Verdict {
    bool accepted = false;
    QString message;
  };
  static Verdict verdict(const ApiResponse& r);

  // The store's order ({"id", "sort_order"} items) to send; `success` is
  // said once the server took it. Ends when the sends it started are done,
  // at once when one was already on its way (which then carries this one).
  using Say = std::function<void(ui::catalogue::Toast, QString)>;
  QCoro::Task<> queue(QString brand, QVariantList items, std::optional<QString> success, Say say);
  // Sends on their way or waiting.
  bool busy() const { return running_ || waiting_.has_value(); }

 private:
  struct Send {
    QString brand;
    QVariantList items;
    std::optional<QString> success;
    Say say;
  };
  QCoro::Task<> run();

  bool running_ = false;
  std::optional<Send> waiting_;
};

}  // namespace qv::menu
