/*
 * Loads, saves and deletes the store's banners through the shared promotion list base, and answers
 * the screen's layout and picture questions. The requests are coroutines: a load replaces banners_
 * only when a body arrives, while saving and deleting hand the base a callback that shows the
 * success toast. The grid and activity helpers depend only on their arguments.
 */
#include "retail/banner_management_screen_state.h"

#include "core/picture_link.h"
#include "core/value_reader.h"
#include "net/cors_helper.h"
#include "retail/retail_log.h"
#include "ui/app_toast.h"

namespace qv::retail {

BannerManagementScreenState::BannerManagementScreenState(QObject* parent)
    : PromotionListState(QStringLiteral("banner"), QStringLiteral("banners"), QStringLiteral("/banners"), kRefused,
                         parent) {}

QCoro::Task<> BannerManagementScreenState::fetchBannerData() {
  // The screen can be destroyed during the wait; the guard is tested before any member is touched
  // again.
  QPointer<BannerManagementScreenState> self(this);
  auto loading = loadLists({QStringLiteral("banners")});
  const std::optional<QVariantMap> body = co_await std::move(loading);
  // Without a body the earlier banners stay in place and endLoad is not called from here.
  if (!self || !body) co_return;
  banners_ = read::maps(body->value("banners"));
  endLoad();
}

QCoro::Task<bool> BannerManagementScreenState::saveBannerToDatabase(QVariantMap banner) {
  // The id decides the path: a banner without one is new and goes through create, which also takes
  // a text of its own for an unanswered save. Both paths post to the same address.
  if (read::text(banner.value("id")).isEmpty())
    return create(QStringLiteral("/banners"), std::move(banner), kSaveUnanswered, kSaveFailed,
                  [this] { AppToast::success(toastContext(), kSaved); });
  // An edit names its banner: sent again it changes nothing more.
  return write(QByteArrayLiteral("POST"), QStringLiteral("/banners"), {}, banner, kSaveFailed,
               [this] { AppToast::success(toastContext(), kSaved); });
}

QCoro::Task<bool> BannerManagementScreenState::deleteBanner(QString id) {
  return write(QByteArrayLiteral("DELETE"), QStringLiteral("/banners"), id, std::nullopt, kDeleteFailed,
               [this] { AppToast::success(toastContext(), kDeleted); });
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
  // A missing flag counts as active, the same default the banner editor uses.
  return read::absent(v) || read::isTrue(v);
}

int BannerManagementScreenState::gridColumns(double width) { return width >= 900 ? 3 : 2; }

QSizeF BannerManagementScreenState::tileSize(double width) {
  const int columns = gridColumns(width);
  // The gaps lie only between tiles, so three columns lose two gaps and two columns lose one. The
  // height is half the width, which keeps tiles at 2:1; the third column appears from a width of
  // 900.
  const double w = (width - (columns - 1) * kGridGap) / columns;
  return {w, w / 2};
}

QString BannerManagementScreenState::getBannerImageUrl(const QVariant& imageName) {
  const QString link = pictureLink(imageName);
  // An empty link is returned as it is, so the proxy address is never wrapped around nothing.
  return link.isEmpty() ? QString() : wrapWebCorsProxy(link);
}

QString BannerManagementScreenState::imageUrl(const QVariantMap& banner) const {
  return getBannerImageUrl(banner.value("image_name"));
}

}  // namespace qv::retail
