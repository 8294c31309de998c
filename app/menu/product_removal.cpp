/*
 * Deletes a product in two steps: the request goes to the server first, and the local row and
 * picture are touched after an accepted answer. A refusal or a std::exception returns false before
 * the local step; once the server has accepted, the result is true however the local removal
 * ended.
 */
#include "menu/product_removal.h"

#include <QFile>
#include <QFileInfo>

#include "data/database_helper.h"
#include "data/pos_store.h"
#include "menu/menu_log.h"
#include "pos/pos_image_path_resolver.h"
#include "ui/catalogue/catalogue_state.h"

namespace qv::menu {

QCoro::Task<> removeProductHere(QString brandId, QString id) {
  try {
    auto job = PosStore(DatabaseHelper::instance()).deleteProduct(brandId, id);
    const QString picture = co_await std::move(job);
    if (picture.isEmpty()) co_return;
    const QString folder = QFileInfo(PosImagePathResolver::imageFolderFor(brandId)).canonicalFilePath();
    const QString file = QFileInfo(picture).canonicalFilePath();
    // canonicalFilePath resolves symlinks and ".." and is empty for a path that does not exist.
    // The added slash keeps /img/12/a.png from counting as inside the folder /img/1.
    if (!folder.isEmpty() && !file.isEmpty() && file.startsWith(folder + QLatin1Char('/')))
      QFile::remove(file);
    else
      qCWarning(lcMenu).noquote() << "[Menu] A picture outside the store's folder was left alone:" << picture;
  } catch (const std::exception& e) {
    qCWarning(lcMenu).noquote() << "[Menu] The deleted product stays on this device until the next load:" << e.what();
  }
}

QCoro::Task<bool> deleteProductThenHere(net::StoreRequest request, QString brandId, QString id,
                                        const QLoggingCategory& (*log)(), const char* refused, const char* failed) {
  try {
    auto job = net::send(std::move(request));
    const ApiResponse r = co_await std::move(job);
    if (!ui::catalogue::ProductScreenState::accepted(r)) {
      qCWarning(log).noquote() << refused << r.statusCode;
      co_return false;
    }
  } catch (const std::exception& e) {
    qCWarning(log).noquote() << failed << e.what();
    co_return false;
  }
  auto local = removeProductHere(std::move(brandId), std::move(id));
  co_await std::move(local);
  co_return true;
}

}  // namespace qv::menu
