#include "retail/banner_management_screen_state.h"

#include "core/picture_link.h"
#include "core/value_reader.h"
#include "net/cors_helper.h"
#include "retail/promotion_access.h"
#include "retail/retail_log.h"
#include "session/storage_service.h"
#include "ui/app_toast.h"

namespace qv::retail {

BannerManagementScreenState::BannerManagementScreenState(QObject* parent) : QObject(parent) {}

QCoro::Task<> BannerManagementScreenState::loadSessionAndFetch() {
  QPointer<BannerManagementScreenState> self(this);
  auto job = PromotionAccess::start(QStringLiteral("banner"));
  const PromotionAccess::Start start = co_await std::move(job);
  if (!self) co_return;
  if (start.outcome == PromotionAccess::Outcome::Refused) {
    AppToast::warning(toastContext(), kRefused);
    Q_EMIT refused();
    co_return;
  }
  if (start.outcome == PromotionAccess::Outcome::Failed) {
    failureText_ = QStringLiteral("session");
    loading_ = false;
    Q_EMIT changed();
    co_return;
  }
  session_ = start.session;
  co_await fetchBannerData();
}

QCoro::Task<> BannerManagementScreenState::fetchBannerData() {
  QPointer<BannerManagementScreenState> self(this);
  loading_ = true;
  failureText_.clear();
  Q_EMIT changed();
  PromotionSession s = session();
  if (s.brandId.trimmed().isEmpty()) {
    // A secure store that cannot be read ends the load in its failure
    // state, not on the loading scene.
    auto read = storedBrandId(QStringLiteral("banners"));
    const std::optional<QString> brand = co_await std::move(read);
    if (!self) co_return;
    if (!brand) {
      failureText_ = QStringLiteral("session");
      loading_ = false;
      Q_EMIT changed();
      co_return;
    }
    s.brandId = *brand;
  }
  auto job = sendPromotionRequest(s, QByteArrayLiteral("GET"), QStringLiteral("/banners"), std::nullopt);
  const PromotionReply r = co_await std::move(job);
  if (!self) co_return;
  const QVariant list = r.body.value("banners");
  if (!r.ok() || (!read::absent(list) && list.typeId() != QMetaType::QVariantList)) {
    qCWarning(lcRetail) << "GET /banners failed with status" << r.status;
    failureText_ = QStringLiteral("load %1").arg(r.status);
    loading_ = false;
    Q_EMIT changed();
    co_return;
  }
  banners_ = read::maps(list);
  loading_ = false;
  Q_EMIT changed();
}

QCoro::Task<bool> BannerManagementScreenState::saveBannerToDatabase(QVariantMap banner) {
  QPointer<BannerManagementScreenState> self(this);
  auto job = sendPromotionRequest(session(), QByteArrayLiteral("POST"), QStringLiteral("/banners"), banner);
  const PromotionReply r = co_await std::move(job);
  if (!self) co_return r.ok();
  if (!r.ok()) {
    qCWarning(lcRetail) << "POST /banners failed with status" << r.status;
    AppToast::error(toastContext(), kSaveFailed);
    co_return false;
  }
  AppToast::success(toastContext(), kSaved);
  co_await fetchBannerData();
  co_return true;
}

QCoro::Task<bool> BannerManagementScreenState::deleteBanner(QString id) {
  QPointer<BannerManagementScreenState> self(this);
  auto job = sendPromotionRequest(session(), QByteArrayLiteral("DELETE"), withIdQuery(QStringLiteral("/banners"), id),
                                  std::nullopt);
  const PromotionReply r = co_await std::move(job);
  if (!self) co_return r.ok();
  if (!r.ok()) {
    qCWarning(lcRetail) << "DELETE /banners failed with status" << r.status;
    AppToast::error(toastContext(), kDeleteFailed);
    co_return false;
  }
  AppToast::success(toastContext(), kDeleted);
  co_await fetchBannerData();
  co_return true;
}

QString BannerManagementScreenState::headerCount() const {
  return QStringLiteral("เปิดใช้งาน %1 จาก %2 รูป").arg(activeCount(banners_)).arg(banners_.size());
}

int BannerManagementScreenState::activeCount(const QList<QVariantMap>& banners) {
  int n = 0;
  for (const QVariantMap& b : banners)
    if (read::isTrue(b.value("is_active"))) ++n;
  return n;
}

bool BannerManagementScreenState::showsActive(const QVariantMap& banner) {
  const QVariant v = banner.value("is_active");
  return read::absent(v) || read::isTrue(v);
}

int BannerManagementScreenState::gridColumns(double width) { return width >= 900 ? 3 : 2; }

QSizeF BannerManagementScreenState::tileSize(double width) {
  const int columns = gridColumns(width);
  const double w = (width - (columns - 1) * kGridGap) / columns;
  return {w, w / 2};
}

QString BannerManagementScreenState::getBannerImageUrl(const QVariant& imageName) {
  const QString link = pictureLink(imageName);
  return link.isEmpty() ? QString() : wrapWebCorsProxy(link);
}

QString BannerManagementScreenState::imageUrl(const QVariantMap& banner) const {
  return getBannerImageUrl(banner.value("image_name"));
}

}  // namespace qv::retail
