// The POS data refresh: everything at once from the backend, reconciled with
// this device's own pending table orders, stored for offline use; the store
// record; the product picture files; the table order restore and paid check.
#include <QByteArrayView>
#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <algorithm>
#include <exception>
#include <stdexcept>
#include <vector>

#include <qcoro/qcorosignal.h>

#include "core/start_detached.h"
#include "core/value_reader.h"
#include "net/api_service.h"
#include "pos/pos_image_path_resolver.h"
#include "pos/pos_screen.h"
#include "session/preference_store.h"
#include "settings/ble_barcode_service.h"
#include "settings/brand_settings.h"
#include "settings/brand_settings_store.h"
#include "settings/brand_tutorial_service.h"
#include "settings/store_settings_screen_state.h"
#include "pos/pos_log.h"
#include "printing/printer_service.h"

namespace qv {

namespace {

// QJsonDocument::fromVariant builds a document from a list or a map; a plain text or number gives
// an empty document and so an empty string. Callers pass a list or map.
QString jsonText(const QVariant& v) {
  return QString::fromUtf8(QJsonDocument::fromVariant(v).toJson(QJsonDocument::Compact));
}

// The parts of a /pos/init answer the catalogue is made of, hashed as
// compact JSON (unpaid orders left out: they change all day).
QByteArray posCatalogueHash(const QJsonObject& answer) {
  // Each key is hashed ahead of its value, so the same list moved from one section to another
  // changes the digest. The value is wrapped in a one-element array because a QJsonDocument can
  // hold just an array or an object at its top. table_zone_order is not part of the digest either;
  // applyPosInit sets the zone order whether or not the digest changed.
  QCryptographicHash hash(QCryptographicHash::Sha1);
  for (const char* key : {"categories", "master_categories", "products", "topping_options", "discounts", "tables"}) {
    hash.addData(QByteArrayView(key));
    hash.addData(QJsonDocument(QJsonArray{answer.value(QLatin1String(key))}).toJson(QJsonDocument::Compact));
  }
  return hash.result();
}

// The extension of a picture URL's path; ".jpg" when none or too long.
QString urlExtension(const QString& url) {
  // QUrl::path() leaves out the query and fragment, so "/img/cup.png?v=2" ends up as ".png". When
  // the path comes back empty, the raw text is used instead and cut at the first question mark by
  // hand.
  QString path = QUrl(url).path();
  if (path.isEmpty()) {
    path = url;
    const qsizetype q = path.indexOf(QLatin1Char('?'));
    if (q >= 0) path.truncate(q);
  }
  const QString segment = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
  const qsizetype dot = segment.lastIndexOf(QLatin1Char('.'));
  QString ext;
  // A dot at position 0 does not count: a segment that is just ".png" has no name before the dot
  // and falls through to ".jpg".
  if (dot > 0) ext = segment.mid(dot);
  // Only plain extension characters: the extension becomes part of a file name.
  for (const QChar ch : ext.mid(1))
    if (!ch.isLetterOrNumber() || ch.unicode() > 0x7F) ext.clear();
  // The size includes the dot, so up to five characters may follow it: ".jpeg" (5) is kept, a
  // seven-character ".jpeg2k" becomes ".jpg". A lone "." has size 1 and is replaced too.
  if (ext.size() <= 1 || ext.size() > 6) return QStringLiteral(".jpg");
  return ext;
}

}  // namespace

// ------------------------------------------------------------------ refresh

QCoro::Task<> PosScreenState::fetchPosData(bool forceRefreshIfRunning) {
  // Holds a reference in the coroutine frame, so the screen object outlives each suspension below
  // even when its owner lets go of it. The other coroutines here do the same.
  auto self = shared_from_this();
  if (!mounted()) co_return;
  if (isFetchingPosData) {
    if (forceRefreshIfRunning) refetchPending = true;
    // Joiners wait for the running refresh's end.
    co_await qCoro(this, &PosScreenState::fetchFinished);
    // A forced caller also waits for a refresh that began after its call:
    // the running one may have read the data before the change it follows.
    if (forceRefreshIfRunning && mounted()) {
      // Called with false on purpose. The refetch started by performFetchPosData and this call may
      // come in either order: the first one starts the new refresh, the other finds
      // isFetchingPosData set and joins it. Passing true here would ask for yet another refresh
      // after that one.
      auto fresh = fetchPosData(false);
      co_await std::move(fresh);
    }
    co_return;
  }
  // Set with no suspension between the check above and this line, so two callers on the same event
  // loop cannot both start a refresh.
  isFetchingPosData = true;
  auto job = performFetchPosData();
  co_await std::move(job);
}

// Runs one refresh and falls back to the stored data when it throws. Whatever happens, the busy
// flag is cleared and fetchFinished is emitted before an exception is passed on; otherwise joiners
// in fetchPosData would wait for good.
QCoro::Task<> PosScreenState::performFetchPosData() {
  auto self = shared_from_this();
  std::exception_ptr failure;
  bool endedUnmounted = false;
  try {
    tables.publishTableSelectorData(true);
    bool fallBack = false;
    QString reason;
    try {
      auto job = refreshFromBackend();
      endedUnmounted = co_await std::move(job);
    } catch (const std::exception& e) {
      // Only noted here, because C++ does not allow co_await inside a catch handler. The cached
      // load runs after the handler has ended.
      fallBack = true;
      reason = exceptionText(e);
    } catch (...) {
      fallBack = true;
      reason = QStringLiteral("unknown error");
    }
    if (fallBack) {
      auto cache = loadCachedPosData();
      co_await std::move(cache);
      if (mounted()) {
        setState();
        tables.publishTableSelectorData(false);
      }
      qCWarning(qv::lcPos).noquote() << QStringLiteral("โหลดข้อมูลล้มเหลว: ") + reason;
    }
  } catch (...) {
    // Kept for the end of the method, so an error in the fallback itself does not skip the
    // clean-up below.
    failure = std::current_exception();
  }
  // Cleared before the signal: a joiner resumed by it may call fetchPosData at once and must be
  // able to start a refresh instead of waiting for a signal that has already gone out.
  isFetchingPosData = false;
  emit fetchFinished();
  // However many forced calls arrived during the run, they share one flag and lead to one further
  // refresh. The flag is reset before that refresh starts, so a forced call made during it is
  // noted anew.
  if (!endedUnmounted && refetchPending && mounted()) {
    refetchPending = false;
    startDetached(fetchPosData());
  }
  if (failure) std::rethrow_exception(failure);
}

// Returns true when the screen was gone by the time the orders were merged, false after a full
// run. Exceptions go to performFetchPosData, which then loads the stored copy. The steps depend on
// their order: the merge needs the reply, the restore searches the lists that applyPosInit has
// just filled, and the catalogue is stored last so the screen does not wait for the disk.
QCoro::Task<bool> PosScreenState::refreshFromBackend() {
  auto self = shared_from_this();
  auto fetch = fetchPosInit();
  const PosInitReply reply = co_await std::move(fetch);

  // Taken before the merge suspends, so it describes the orders as they were when the merge began.
  // applyPosInit adds those opened in the meantime.
  const QSet<QString> builtHere = tables.ordersBuiltHere(bill.selectedTableOrder);
  auto reconcile = reconcileUnpaidOrders(reply, builtHere, PosTablesState::ordersOnScreen(bill.selectedTableOrder));
  const QList<QVariantMap> unpaid = co_await std::move(reconcile);
  // Written before the mounted check, so the zone order is kept for offline use even when the
  // screen has closed.
  PreferenceStore::instance().setStringList(QStringLiteral("cached_table_zone_order_") + brandId(), reply.zoneOrder);
  if (!mounted()) co_return true;

  const QList<QVariantMap> newOrders = applyPosInit(reply, unpaid, builtHere);
  tables.publishTableSelectorData(false);
  // Handed on only now, so the incoming-order side finds them listed.
  for (const QVariantMap& o : newOrders) startDetached(handleIncomingNewOrder(o));
  auto restore = restoreActiveTableOrderIfAny();
  co_await std::move(restore);

  auto cache = cachePosInit(reply);
  co_await std::move(cache);
  co_return false;
}

// Gets and reads the /pos/init answer. A status other than 200, or a body that is not a JSON
// object, is thrown, which is what sends the refresh to the stored data.
QCoro::Task<PosInitReply> PosScreenState::fetchPosInit() {
  auto self = shared_from_this();
  auto request = ApiService::getAuth(ApiService::initPos());
  const ApiResponse response = co_await std::move(request);
  if (response.statusCode != 200)
    throw std::runtime_error(QStringLiteral("Server ตอบกลับ: %1").arg(response.statusCode).toStdString());
  // The same answer as the last one, byte for byte: its reading is reused
  // (a copy: a task's result is moved out of what it returns).
  if (lastPosInit_ && response.rawBody == lastPosInitBody_) {
    PosInitReply again = *lastPosInit_;
    co_return again;
  }
  QJsonParseError parseError{};
  const QJsonDocument doc = QJsonDocument::fromJson(response.rawBody, &parseError);
  if (parseError.error != QJsonParseError::NoError || !doc.isObject())
    throw std::runtime_error("the /pos/init reply is not a JSON object");
  PosInitReply reply;
  const QJsonObject answer = doc.object();
  reply.catalogueHash = posCatalogueHash(answer);
  reply.data = answer.toVariantMap();
  reply.backendOrders = read::maps(reply.data.value("unpaid_orders"));
  reply.categories = read::maps(reply.data.value("categories"));
  reply.masterCategories = read::maps(reply.data.value("master_categories"));
  reply.products = read::maps(reply.data.value("products"));
  reply.toppingGroups = read::maps(reply.data.value("topping_options"));
  reply.tables = read::maps(reply.data.value("tables"));
  reply.discounts = read::maps(reply.data.value("discounts"));
  // Anything but a list leaves zoneOrder empty. Entries are trimmed and blank ones dropped, so "
  // Terrace " becomes "Terrace" and "  " disappears; the backend's order is kept.
  if (reply.data.value("table_zone_order").typeId() == QMetaType::QVariantList)
    for (const QVariant& z : reply.data.value("table_zone_order").toList())
      if (const QString t = read::text(z).trimmed(); !t.isEmpty()) reply.zoneOrder << t;
  // Remembered only once the body has been read in full. A body that failed to parse is therefore
  // not matched next time, and the body and its reading stay a pair.
  lastPosInitBody_ = response.rawBody;
  lastPosInit_ = reply;
  co_return reply;
}

// The arguments are taken by value because a coroutine's reference parameters could dangle once it
// suspends; copies live in its frame.
QCoro::Task<QList<QVariantMap>> PosScreenState::reconcileUnpaidOrders(PosInitReply reply, QSet<QString> builtHere,
                                                                      QSet<QString> onScreen) {
  auto self = shared_from_this();
  auto job = store_.mergePendingTableOrders(brandId(), reply.backendOrders, builtHere, onScreen);
  const PosStore::MergedOrders merged = co_await std::move(job);
  // The refresh goes on with the list as far as the merge got.
  if (!merged.error.isEmpty())
    qCWarning(qv::lcPos).noquote() << "[POS] Error merging local pending orders:" << merged.error;
  co_return merged.orders;
}

// Puts the reply on the screen in a single setState and returns the orders that
// replaceUnpaidOrders reports as new. The catalogue goes first, since the orders are replaced with
// productList at hand, and the selected order is matched last, against the new lists. It does not
// suspend, so no other coroutine on this thread sees a half-applied state.
QList<QVariantMap> PosScreenState::applyPosInit(const PosInitReply& reply, const QList<QVariantMap>& unpaid,
                                                const QSet<QString>& builtHere) {
  QList<QVariantMap> newOrders;
  setState([&] {
    tables.tableZoneOrder = reply.zoneOrder;
    // The same catalogue again keeps the lists as they are, still shared
    // with the grid built from them, instead of equal lists made anew.
    if (reply.catalogueHash.isEmpty() || reply.catalogueHash != catalogue.sourceHash) {
      catalogue.replaceFromBackend(reply.categories, reply.masterCategories, reply.products, reply.toppingGroups,
                                   reply.discounts);
      // Set together with the lists it describes; a digest without its lists would make the next
      // refresh keep the wrong ones. An empty digest counts as unknown and forces a replacement.
      catalogue.sourceHash = reply.catalogueHash;
    }
    tables.replaceTables(reply.tables);
    newOrders = tables.replaceUnpaidOrders(unpaid, reply.backendOrders, catalogue.productList);
    // The selection is re-matched in the same change, so both stay consistent.
    if (bill.selectedTableOrder) {
      // Opened while the stored orders were merged: still being built too
      // (the backend never listed it, before or now).
      QSet<QString> building = builtHere;
      building.unite(tables.ordersBuiltHere(bill.selectedTableOrder));
      const PosTablesState::SelectionInStep step = tables.keepInStep(*bill.selectedTableOrder, building);
      bill.selectedTableOrder = step.order;
      if (step.changed) bill.triggerCartBounce();
      // This is the id restoreActiveTableOrderIfAny looks up; left in place, it would be searched
      // for again on later refreshes.
      if (step.goneElsewhere) PreferenceStore::instance().remove(QStringLiteral("active_table_order_id_") + brandId());
    }
  });
  return newOrders;
}

// Stores the reply for offline use: toppings as a preference, the catalogue through store_.
// Picture paths stored earlier are sorted into kept and dropped before the catalogue is replaced,
// because they are read from the rows about to be overwritten. The store is written even when the
// screen has closed; only the on-screen update depends on mounted().
QCoro::Task<> PosScreenState::cachePosInit(PosInitReply reply) {
  auto self = shared_from_this();
  const QString brand = brandId();
  // Written ahead of the early return below, so it happens on each refresh. A value that is not a
  // list is stored as "[]".
  const QVariant toppings = reply.data.value("topping_options");
  PreferenceStore::instance().setString(
      QStringLiteral("cached_pos_topping_options_") + brand,
      jsonText(toppings.typeId() == QMetaType::QVariantList ? toppings : QVariant(QVariantList())));

  // The catalogue this screen stored last and nobody wrote over since:
  // nothing to carry over or write.
  // The picture pass still runs, so a download that failed is tried again.
  if (!reply.catalogueHash.isEmpty() && reply.catalogueHash == storedCatalogueHash_ &&
      PosStore::catalogueWrites() == writesWhenStored_) {
    startDetached(cacheProductImages(catalogue.productList));
    co_return;
  }
  // A changed catalogue asks again for the pictures answered 404 before.
  catalogue.missingPictures.clear();

  // Picture files of unchanged references carry over; changed ones go.
  QHash<QString, QVariantMap> responseProducts;
  // Keyed by id as text, the form the stored rows are compared in. With a repeated id the later
  // product wins.
  for (const QVariantMap& p : reply.products) responseProducts.insert(read::text(p.value("id")), p);
  auto previousJob = store_.storedProductPictures(brand);
  const db::Rows previous = co_await std::move(previousJob);
  QHash<QString, QString> keptPaths;
  for (const QVariantMap& row : previous) {
    const QString id = read::text(row.value("id"));
    const QString stored = read::text(row.value("local_image_path"));
    if (stored.isEmpty()) continue;
    const auto found = responseProducts.constFind(id);
    if (found != responseProducts.constEnd() &&
        PosCatalogueState::pictureReference(*found) == read::text(row.value("image_url"))) {
      // A path that no longer resolves is left out without deleting anything, so the product
      // counts as having no local picture and the caching pass sees to it again.
      if (const auto path = PosImagePathResolver::resolve(stored)) keptPaths.insert(id, *path);
      continue;
    }
    // Reached when the product is gone from the reply or its picture reference changed. The
    // decoded copy is dropped along with the file, or the old picture could still be shown from
    // memory.
    PosImagePathResolver::evictDecoded(stored);
    if (QFileInfo(stored).isFile()) QFile::remove(stored);
  }
  if (mounted())
    setState([&] {
      // The paths must be in productList before the cart is synced, as syncCartImagesFromProducts
      // copies them from there.
      catalogue.applyLocalImagePaths(keptPaths);
      syncCartImagesFromProducts();
    });

  // The catalogue for offline use, all or nothing.
  auto storeJob = store_.replaceCatalogue(brand, reply.data, tables.tableList, keptPaths);
  co_await std::move(storeJob);
  // Reached only if the store did not throw, so a failed write is tried again at the next refresh.
  // The write counter is read after this screen's own write; read earlier, that write would look
  // like someone else's and the shortcut above would not be taken.
  storedCatalogueHash_ = reply.catalogueHash;
  writesWhenStored_ = PosStore::catalogueWrites();
  // Detached, so the refresh ends without waiting for downloads.
  startDetached(cacheProductImages(catalogue.productList));
  qCDebug(qv::lcPos).noquote() << "✅ [SQLITE] แคช Master Data สำเร็จ";
}

// ------------------------------------------------------------------ store record

QCoro::Task<> PosScreenState::fetchBrandSettings() {
  auto self = shared_from_this();
  // Read once and used throughout, so the request, the check of the answer and the preference keys
  // all name the same store across the suspensions.
  const QString brand = brandId();
  try {
    // Asked for this screen's store, and an answer for any other is dropped.
    auto request = ApiService::getAuth(ApiService::settings(), brand);
    const ApiResponse response = co_await std::move(request);
    if (response.statusCode != 200) co_return;
    QString error;
    const std::optional<QJsonObject> recordJson = BrandSettingsStore::recordOfAnswer(response.rawBody, &error);
    if (!recordJson) throw std::runtime_error(error.toStdString());
    // A missing or null config is accepted and handled as an empty one. Any other type, such as a
    // list or a text, rejects the whole answer before anything is stored.
    const QJsonValue configValue = recordJson->value(QStringLiteral("config"));
    if (!configValue.isUndefined() && !configValue.isNull() && !configValue.isObject())
      throw std::runtime_error("the store config is not a map");
    const QVariantMap record = recordJson->toVariantMap();
    if (!BrandSettings::belongsTo(record, brand)) throw std::runtime_error("the answer is another store's record");
    const QVariantMap config = BrandSettings::configOf(record);

    // The tutorial flags are taken before the record is cached.
    auto tutorials = BrandTutorialService::syncFromServerConfig(
        configValue.isObject() ? std::optional<QVariantMap>(config) : std::nullopt, brand);
    co_await std::move(tutorials);
    if (!BrandSettingsStore::replaceRecord(brand, *recordJson))
      throw std::runtime_error("the preference store could not be written");

    PreferenceStore& prefs = PreferenceStore::instance();
    // Turns a failed write into an exception, which skips the remaining steps. Values written
    // before it stay, so the preferences may then hold a mix of old and new settings.
    const auto store = [&](const QString& key, const QVariant& value) {
      if (!prefs.setValue(key, value)) throw std::runtime_error("the preference store could not be written");
    };
    // An empty tax id in the record leaves the one already held and stored untouched.
    const QString tax = BrandSettings::posTaxId(record);
    if (!tax.isEmpty()) {
      brandTaxId = tax;
      store(QStringLiteral("brand_tax_id_") + brand, tax);
    }
    if (config.contains("pos_product_size")) {
      const QString size = read::text(config.value("pos_product_size"));
      // Stored under the store's own key and under a shared key without the store id.
      store(QStringLiteral("pos_product_size_") + brand, size);
      store(QStringLiteral("pos_product_size"), size);
      if (mounted()) setState([&] { display.productTileSize = size; });
    }
    // Each entry pairs a config key with a pointer to a member of display, so a new switch needs
    // an entry in flags() and no code here. A switch the config does not give keeps its present
    // value, which is different from one given as off.
    for (const auto& [key, field] : PosDisplayState::flags()) {
      const QString k = QString::fromLatin1(key);
      const std::optional<bool> on = BrandSettings::configSwitch(config, k);
      if (!on) continue;
      store(k + QStringLiteral("_") + brand, *on);
      if (mounted()) setState([&, field = field] { display.*field = *on; });
    }
    if (config.contains("table_qr_mode"))
      store(QStringLiteral("table_qr_mode_") + brand, read::text(config.value("table_qr_mode")));
    // The backend's printer set-up replaces this device's, addresses included.
    auto printers = PrinterService::applyRemotePrinterConfig(brand, config);
    co_await std::move(printers);
    auto scanner = BleBarcodeService::instance().applyRemoteConfig(config, brand);
    co_await std::move(scanner);
    if (mounted()) setState([&] { brandRecord = record; });
    // Slips print the local copy of the store logo; made with the store
    // record, so the first slip of a device has it, not only one printed
    // after the store settings screen was opened.
    if (const auto link = BrandSettings::placed(record, QStringLiteral("logo_url")))
      startDetached(copyStoreLogo(brand, read::text(*link)));
  } catch (const std::exception& e) {
    qCWarning(qv::lcPos).noquote() << QStringLiteral("โหลดข้อมูลร้านค้าล้มเหลว: ") + exceptionText(e);
  }
}

// Takes its arguments by value because it is started detached and runs on after the caller's
// strings are gone.
QCoro::Task<> PosScreenState::copyStoreLogo(QString brand, QString link) {
  // The store settings' own copy: the same file and preferences, fetched
  // again only when the link changed or the file went.
  StoreSettingsScreenState copy(brand);
  copy.close();
  // The local state object lives in this coroutine's frame, so awaiting the task keeps it alive
  // until the logo has been dealt with.
  auto caching = copy.cacheLogoFromUrl(link);
  co_await std::move(caching);
}

// ------------------------------------------------------------------ pictures

QCoro::Task<> PosScreenState::ensurePosImageDirectory() {
  try {
    PosImagePathResolver::setImageDirectory(PosImagePathResolver::imageFolderFor(brandId()));
  } catch (...) {
    // Without the folder no picture is kept on disk; the refresh goes on.
  }
  co_return;
}

// Makes sure each given product has its picture on disk, then passes the paths to the screen's
// list, the store and the cart lines. One pass runs at a time: a call made meanwhile leaves a
// rerun request, and the running pass takes it up at its end with the product list of that moment.
// A picture that fails does not stop the others.
QCoro::Task<> PosScreenState::cacheProductImages(QList<QVariantMap> products) {
  auto self = shared_from_this();
  const QString brand = brandId();
  if (catalogue.isCachingImages) {
    PosImagePathResolver::askRerun(brand);
    co_return;
  }
  catalogue.isCachingImages = true;
  try {
    const QString folder = PosImagePathResolver::imageFolderFor(brand);
    PosImagePathResolver::setImageDirectory(folder);
    if (!QDir().mkpath(folder)) throw std::runtime_error("the picture folder cannot be created");

    // Shared by the tasks, which add to them as they finish; this method reads them after the last
    // group has been awaited.
    auto updates = std::make_shared<QHash<QString, QString>>();
    auto downloaded = std::make_shared<bool>(false);
    QHash<QString, qsizetype> indexById;
    for (qsizetype i = 0; i < catalogue.productList.size(); ++i)
      indexById.insert(read::text(catalogue.productList.at(i).value("id")), i);

    // One product: its file by existence and size, else one plain download.
    const auto job = [self, folder, updates, downloaded](QVariantMap product) -> QCoro::Task<> {
      try {
        const QString id = read::trimmed(product.value("id"));
        const QString url = PosCatalogueState::productImageUrl(product);
        if (id.isEmpty() || url.isEmpty()) co_return;
        const QString safeId = PosImagePathResolver::safeNamePart(id);
        // The URL's hash is part of the name, so a changed URL leads to a new file and an existing
        // file can be taken as current without asking the server. With safeId "12" and a URL
        // ending in ".png" the name is "12_", the hash, then ".png".
        const QString name =
            safeId + QStringLiteral("_") + PosCatalogueState::deterministicUrlHash(url) + urlExtension(url);
        const QString target = QDir(folder).filePath(name);
        const QFileInfo info(target);
        // An empty file counts as missing and is downloaded again. For a file already there, an
        // update is noted only when the product does not yet carry this path, which avoids
        // needless store writes.
        if (info.isFile() && info.size() > 0) {
          if (read::text(product.value("local_image_path")) != target) updates->insert(id, target);
          co_return;
        }
        if (self->catalogue.missingPictures.contains(url)) co_return;
        auto get = ApiService::send(QByteArrayLiteral("GET"), url, {}, {}, kImageDownloadTimeoutMs,
                                    ApiService::kMaxPictureAnswerBytes);
        const ApiResponse r = co_await std::move(get);
        // Not there: not asked again until the catalogue changes.
        if (r.statusCode == 404) self->catalogue.missingPictures.insert(url);
        // Other failures, unlike a 404, are not remembered, so the next pass asks again.
        if (r.statusCode != 200 || r.rawBody.isEmpty()) co_return;
        QFile out(target);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) co_return;
        // A short write, as on a full disk, must not leave a partial file: the size check above
        // would accept it as finished on the next pass.
        if (out.write(r.rawBody) != r.rawBody.size() || !out.flush()) {
          out.close();
          QFile::remove(target);
          co_return;
        }
        out.close();
        updates->insert(id, target);
        try {
          const QDir dir(folder);
          for (const QFileInfo& f : dir.entryInfoList(QDir::Files | QDir::NoDotAndDotDot)) {
            const QString n = f.fileName();
            if (n == name) continue;
            // The separator after the id matters: with safeId "1" a bare prefix test would also
            // delete "12_" files. The dot form covers files named by id and extension alone. This
            // runs after the new file is complete, so a failed download leaves the older picture
            // in place.
            if (n.startsWith(safeId + QLatin1Char('_')) || n.startsWith(safeId + QLatin1Char('.'))) {
              PosImagePathResolver::evictDecoded(f.filePath());
              QFile::remove(f.filePath());
            }
          }
        } catch (...) {
          // Older copies left behind cost disk space only.
        }
        PosImagePathResolver::evictDecoded(target);
        *downloaded = true;
      } catch (...) {
        // This picture stays missing; the next caching pass tries it again.
      }
    };

    // QCoro tasks start when created, so up to four downloads run side by side and the next group
    // waits for the slowest. Nine products run as 4, 4 and 1.
    for (qsizetype start = 0; start < products.size(); start += 4) {
      // Checked between groups: when the screen closes, the group in progress is finished, no
      // further one starts, and the paths found so far are still stored below.
      if (!mounted()) break;
      std::vector<QCoro::Task<>> group;
      for (qsizetype i = start; i < std::min(start + 4, products.size()); ++i) group.push_back(job(products[i]));
      for (auto& t : group) co_await std::move(t);
    }
    // The paths go to the maps the screen holds now.
    for (auto it = updates->constBegin(); it != updates->constEnd(); ++it) {
      // productList may have been replaced while the downloads were awaited, so the remembered
      // index is used only if it is in range and still holds the same id. Otherwise the path is
      // not put on the screen's list, but it is still passed to the store.
      const auto at = indexById.constFind(it.key());
      if (at != indexById.constEnd() && *at < catalogue.productList.size() &&
          read::text(catalogue.productList.at(*at).value("id")) == it.key())
        catalogue.productList[*at].insert("local_image_path", it.value());
    }
    if (!updates->isEmpty()) {
      auto write = store_.saveLocalImagePaths(brand, *updates);
      co_await std::move(write);
    }
    if (mounted() && (*downloaded || !updates->isEmpty())) setState([this] { syncCartImagesFromProducts(); });
  } catch (const std::exception& e) {
    qCWarning(qv::lcPos).noquote() << "[POS] picture caching pass failed:" << exceptionText(e);
  }
  // Placed after the catch, so a pass that failed with a standard exception does not block later
  // ones.
  catalogue.isCachingImages = false;
  // The request is taken before mounted() is tested, so it does not linger after the screen has
  // closed.
  if (PosImagePathResolver::takeRerun(brand) && mounted()) startDetached(cacheProductImages(catalogue.productList));
}

// Copies picture references and local paths from productList into the cart lines, the selected
// order and the unpaid orders. It works on the lists in place and redraws nothing itself, so
// callers run it inside setState. With an empty product list it changes nothing, which keeps the
// pictures the lines already have.
void PosScreenState::syncCartImagesFromProducts() {
  if (catalogue.productList.isEmpty()) return;
  QHash<QString, QVariantMap> byId;
  for (const QVariantMap& p : std::as_const(catalogue.productList))
    if (const QString id = read::text(p.value("id")); !id.isEmpty()) byId.insert(id, p);
  const auto apply = [&byId](QVariantMap& line, const QString& key) {
    if (key.isEmpty()) return;
    const auto p = byId.constFind(key);
    if (p == byId.constEnd()) return;
    // A line's own picture reference wins; the product's fills in when it is blank or the literal
    // text "null". The local path works the other way round: the product's path replaces the
    // line's, and without one the line's path stays as long as it still resolves and is set to
    // null otherwise.
    const QString own = read::text(line.value("image_url")).trimmed();
    const QString ref = PosCatalogueState::pictureReference(*p);
    if ((own.isEmpty() || own == QLatin1String("null")) && !ref.isEmpty()) line.insert("image_url", ref);
    const QString path = read::text(p->value("local_image_path"));
    if (!path.isEmpty())
      line.insert("local_image_path", path);
    else if (!PosImagePathResolver::resolve(line.value("local_image_path")))
      line.insert("local_image_path", QVariant());
  };
  // Cart lines may lack product_id, in which case their id is tried as the product's. Order items
  // below are matched by product_id alone.
  for (QVariantMap& line : bill.cartLines) {
    QVariant key = line.value("product_id");
    if (read::absent(key)) key = line.value("id");
    apply(line, read::text(key));
  }
  // toList() and toMap() return copies, so each changed item is put back into the list and the
  // list back into the order; without both steps the changes would be lost.
  const auto applyItems = [&](QVariantMap& order) {
    const QVariant raw = order.value("order_items");
    if (raw.typeId() != QMetaType::QVariantList) return;
    QVariantList items = raw.toList();
    for (QVariant& v : items) {
      if (v.typeId() != QMetaType::QVariantMap) continue;
      QVariantMap item = v.toMap();
      apply(item, read::text(item.value("product_id")));
      v = item;
    }
    order.insert("order_items", items);
  };
  // The selected order is a separate copy of its entry in the lists, so both have to be updated.
  if (bill.selectedTableOrder) applyItems(*bill.selectedTableOrder);
  for (QVariantMap& order : tables.unpaidOrders) applyItems(order);
}

// ------------------------------------------------------------------ table checks

QCoro::Task<> PosScreenState::restoreActiveTableOrderIfAny() {
  auto self = shared_from_this();
  try {
    // An order already selected or lines already in the cart take precedence over the remembered
    // table, so a refresh does not replace work in progress.
    if (bill.selectedTableOrder || !bill.cartLines.isEmpty()) co_return;
    const QString stored =
        PreferenceStore::instance().getString(QStringLiteral("active_table_order_id_") + brandId()).value_or(QString());
    if (stored.isEmpty()) co_return;
    for (const QVariantMap& g : tables.unpaidTableOrders()) {
      // The remembered id may be the entry's own or that of one of the orders it was made from, so
      // both are tried. The first match ends the search.
      if (read::text(g.value("id")) != stored && !PosTablesState::sourceOrderIdsFor(g).contains(stored)) continue;
      if (mounted())
        setState([&] {
          bill.selectedTableOrder = g;
          bill.posMode = QStringLiteral("pos");
        });
      break;
    }
  } catch (const std::exception& e) {
    qCWarning(qv::lcPos).noquote() << "[POS] _restoreActiveTableOrderIfAny error:" << exceptionText(e);
  }
}

// Asks the backend whether the order or its table has been paid. False means "not known to be
// paid": it covers an unpaid order, nothing to ask with, a failed request, a timeout and an
// unreadable answer alike, so callers cannot tell these apart.
QCoro::Task<bool> PosScreenState::checkIfOrderAlreadyPaid(QVariantMap order) {
  auto self = shared_from_this();
  try {
    // Ids that are not UUIDs are left out of the question. If none remains, the table id or label
    // can still identify the order.
    QVariantList orderIds;
    for (const QString& id : PosTablesState::sourceOrderIdsFor(order))
      if (PosTablesState::isUuid(id)) orderIds << id;
    const QString tableId = read::trimmed(order.value("table_id"));
    const QString label = read::trimmed(order.value("table_label"));
    const bool tableKnown = PosTablesState::isUuid(tableId);
    // "Walk-in" does not name a particular table, so it cannot be used to ask.
    const bool labelled = !label.isEmpty() && label != QLatin1String("Walk-in");
    if (orderIds.isEmpty() && !tableKnown && !labelled) co_return false;
    QVariantMap body{{"brandId", brandId()}};
    if (!orderIds.isEmpty()) body.insert("order_ids", orderIds);
    if (tableKnown) body.insert("table_id", tableId);
    if (labelled) body.insert("table_label", label);
    auto request = ApiService::postAuth(ApiService::baseUrl() + QStringLiteral("/api/pos/check-order-status"), body,
                                        kPaidCheckTimeoutMs);
    const ApiResponse r = co_await std::move(request);
    if (r.statusCode != 200) co_return false;
    const QJsonDocument doc = QJsonDocument::fromJson(r.rawBody);
    if (!doc.isObject()) co_return false;
    const QJsonValue paid = doc.object().value(QStringLiteral("is_paid"));
    // Only a JSON true counts; the number 1 or the text "true" is taken as not paid.
    if (paid.isBool() && paid.toBool()) {
      qCDebug(qv::lcPos).noquote() << "🛡️ [POS] "
                                      "ตรวจพบว่าออเดอร์/โต๊ะนี้ถูกชำระเงินแล้วจากเครื่องอื่น";
      co_return true;
    }
  } catch (const std::exception& e) {
    qCWarning(qv::lcPos).noquote() << "[POS] _checkIfOrderAlreadyPaid check error/timeout:" << exceptionText(e);
  }
  co_return false;
}

}  // namespace qv
