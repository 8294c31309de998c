// What the discount and banner screens' states share: the visit's access
// check before the first load, a load's frame (the loading scene, the
// store read from this device when the session has none, the list request
// and its failure) and a write's answer told with its toast and followed
// by a fresh load.
#pragma once

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/unanswered_keys.h"
#include "retail/promotion_requests.h"

class QWidget;

namespace qv::retail {

class PromotionListState : public QObject {
  Q_OBJECT
 public:
  // Where the toasts show (the screen); none: the window's overlay.
  void setToastContext(std::function<QWidget*()> context) { toastContext_ = std::move(context); }

  // The access check, then the first load.
  QCoro::Task<> loadSessionAndFetch();

  bool loading() const { return loading_; }
  bool failed() const { return !failure_.isEmpty(); }
  bool hasSession() const { return session_.has_value(); }
  PromotionSession session() const { return session_.value_or(PromotionSession{}); }

  // The loading scene's texts while a load runs and after it failed.
  static inline const QString kLoadingText = QStringLiteral("กำลังเตรียม POS Quorvane");
  static inline const QString kFailedText = QStringLiteral("ไม่พบการเชื่อมต่ออินเทอร์เน็ต");

 signals:
  void changed();
  // The access check refused the user: the screen closes.
  void refused();

 protected:
  // access: the access check's screen key; list: the list's name in the
  // log; path: its GET; refusedText: the warning of a refused user.
  PromotionListState(QString access, QString list, QString path, QString refusedText, QObject* parent);
  // The load after the access check and after every write.
  virtual QCoro::Task<> fetch() = 0;
  // A load's request: the answer's body when it came with each of `lists`
  // absent or a list; none when it failed (shown, and logged), a later load
  // has overtaken it or the state is gone. The first of `lists` holds the
  // screen's own rows.
  QCoro::Task<std::optional<QVariantMap>> loadLists(QStringList lists);
  // The load's end: the loading scene gone, failed when failure is given.
  void endLoad(const QString& failure = {});
  // A write's answer: refused, its failure toast (and the log line under
  // `request`), and a fresh load when the write may have been made all the
  // same; taken, `done` and a fresh load. Whether it was taken.
  QCoro::Task<bool> told(PromotionReply reply, QString request, QString failedText, std::function<void()> done);
  // A write sent to `path` (a row's id, when given, in its query) and its
  // answer told, the log naming the method and the path. A delete of a row
  // the screen shows answered 404 is taken: the row is gone either way.
  QCoro::Task<bool> write(QByteArray method, QString path, QString id, std::optional<QVariantMap> body,
                          QString failedText, std::function<void()> done);
  // A create sent to `path` under the Idempotency-Key of its body, kept
  // until an answer comes: the editor closes on save, so a retry comes from
  // a new opening, and the same body typed again goes under the key of its
  // unanswered send. Without a usable answer `unansweredText` is shown and
  // the list read again; otherwise as `write`.
  QCoro::Task<bool> create(QString path, QVariantMap body, QString unansweredText, QString failedText,
                           std::function<void()> done);
  QWidget* toastContext() const { return toastContext_ ? toastContext_() : nullptr; }

  std::optional<PromotionSession> session_;

 private:
  bool gone(const QByteArray& method, const QString& id, const PromotionReply& reply) const;
  QString access_, list_, path_, refusedText_;
  std::function<QWidget*()> toastContext_;
  bool loading_ = true;
  UnansweredKeys unanswered_;
  int loadNumber_ = 0;      // only the latest load's answer is shown
  QSet<QString> shownIds_;  // the ids of the rows the last load shows
  QString failure_;
};

}  // namespace qv::retail
