/*
 * Starts a brand's services once login is done, awaiting notifications before auto print, printer
 * keep-alive, presence and auto sync; a std::exception from the notification or keep-alive step is
 * only logged, so the later steps still run.
 */
#include <QDebug>

#include "account/login.h"
#include "session/quorvane_app_services.h"
#include "account/account_log.h"

namespace qv {

QCoro::Task<> startServicesAfterLogin(QString brand) {
  try {
    auto notify = shellServices().appNotificationInitialize();
    co_await std::move(notify);
  } catch (const std::exception& e) {
    qCDebug(qv::lcAccount) << "Notification service restart failed after login: " << e.what();
  }
  shellServices().autoPrintStart(brand);
  try {
    shellServices().printerKeepAliveStart(brand);
  } catch (const std::exception& e) {
    qCDebug(qv::lcAccount) << "Printer keep-alive start failed after login: " << e.what();
  }
  shellServices().presenceStart(brand);
  shellServices().startGlobalAutoSync();
}

}  // namespace qv
