// The dialog of the current shop's bills that were paid here but not yet
// uploaded: start the upload, follow it, and tell the opener when an upload
// went through. Its state and texts live in SyncStatusPresenter, which the
// dialog draws; the presenter needs no widget.
#pragma once

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

#include <qcoro/qcorotask.h>

#include "data/sync/sync_manager.h"
#include "ui/app_toast.h"

namespace qv {

class Timer;

class SyncStatusPresenter : public QObject {
  Q_OBJECT
 public:
  static constexpr qint64 kDebounceMs = 200;
  using ToastKind = ::Feedback;
  using Toaster = std::function<void(ToastKind, const QString&)>;
  enum class Body { Loading, Syncing, Pending, Empty };

  explicit SyncStatusPresenter(std::function<void()> onSuccess, QObject* parent = nullptr);
  ~SyncStatusPresenter() override;

  void setToaster(Toaster toaster) { toaster_ = std::move(toaster); }

  // Opening: loads and starts listening to the sync manager.
  void initState();
  QCoro::Task<> loadData();
  QCoro::Task<> triggerSync();
  void onSyncingChanged();
  void onGlobalSyncSuccess();
  // Closing: nothing calls back after this.
  void dispose();
  bool isOpen() const { return open_; }

  const QList<PendingSyncInfo>& items() const { return items_; }
  bool loading() const { return loading_; }
  bool syncing() const { return syncing_; }
  QString progressText() const { return progressText_; }
  double total() const;
  int loadCount() const { return loads_; }

  // What the dialog shows.
  Body body() const;
  QString statusText() const;
  QString progressLine() const;
  QString summaryCountText() const;
  QString totalText() const;
  QString mainButtonText() const;
  bool mainButtonEnabled() const { return !syncing_; }
  bool closeButtonEnabled() const { return !syncing_; }
  static QString idLine(const PendingSyncInfo& info);
  static QString amountText(double amount);

 signals:
  void changed();

 private:
  void toast(ToastKind kind, const QString& text);

  std::function<void()> onSuccess_;
  Toaster toaster_;
  QList<PendingSyncInfo> items_;
  bool loading_ = true;
  bool syncing_ = false;
  QString progressText_;
  Timer* debounce_ = nullptr;
  bool open_ = false;
  int loads_ = 0;
  QMetaObject::Connection syncingConnection_, successConnection_;
};

class SyncStatusModal : public QWidget {
  Q_OBJECT
 public:
  static constexpr double kMaxWidth = 440;

  // Opens the dialog over a 50 % black barrier; completes when it closes.
  static QCoro::Task<> show(QWidget* context, std::function<void()> onSuccess);

  explicit SyncStatusModal(std::function<void()> onSuccess, QWidget* parent = nullptr);
  SyncStatusPresenter* presenter() const { return presenter_; }

 private:
  void scheduleRebuild();
  void rebuild();
  void close();

  bool rebuildPending_ = false;
  SyncStatusPresenter* presenter_;
  QWidget* header_ = nullptr;
  QWidget* body_ = nullptr;
  QWidget* buttons_ = nullptr;
};

}  // namespace qv
