/*
 * Holds the values behind the POS options page and keeps three copies in step: the fields shown,
 * the device preferences and the store's configuration on the server. Opening fills the fields
 * from the preferences first and then adopts the server's answer. A setter changes field and
 * preference and, for options the store shares, pushes the complete set, which is merged into the
 * cached record once accepted. Keys changed during the opening are remembered so that the older
 * server copy does not undo them. Coroutines may outlive the screen, hence the guarded pointer and
 * the mounted flag checked after waits.
 */
#include "settings/pos_options_settings_screen_state.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <initializer_list>
#include <stdexcept>

#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorosignal.h>

#include "alerts/app_notification_service.h"
#include "alerts/pos_sound_service.h"
#include "core/start_detached.h"
#include "core/value_reader.h"
#include "data/database_helper.h"
#include "net/api_service.h"
#include "net/store_request.h"
#include "core/ordered_json.h"
#include "quorvane/channel.h"
#include "session/preference_store.h"
#include "session/storage_service.h"
#include "settings/ble_barcode_service.h"
#include "settings/brand_settings.h"
#include "settings/brand_settings_store.h"
#include "settings/settings_log.h"
#include "settings/settings_session.h"

namespace qv {

namespace {

using PosOptionsState = PosOptionsSettingsScreenState;

// The two requests of the options go to "/settings" for this one store,
// without the client's retry; the answer of another store is never taken.
QCoro::Task<ApiResponse> settingsRequest(QByteArray method, QString token, QString brand, QByteArray body) {
  // The parameters are taken by value, so the coroutine owns them for as long as the request runs,
  // even if the caller's state is gone.
  auto send = net::send({.method = method,
                         .url = ApiService::settings(),
                         .store = brand,
                         .token = token,
                         .body = body,
                         .timeoutMs = PosOptionsState::kRequestTimeoutMs});
  co_return co_await std::move(send);
}

void writeOrThrow(bool ok) {
  // Turns a failed write into an exception, so a sequence of writes stops at the first failure and
  // ends in the caller's catch. Writes made before it are not undone.
  if (!ok) throw std::runtime_error("preference store write failed");
}

// The printer settings a device keeps in its preferences while it has no
// printer settings row (printing's own keys).
void keepDevicePrinterSettings(DatabaseHelper::PrinterSettingsValues& v, const QString& brand) {
  PreferenceStore& prefs = PreferenceStore::instance();
  const auto text = [&](const char* prefix) -> std::optional<QString> {
    // A blank preference becomes no value, which leaves that printer field unset instead of
    // storing an empty text in the new row.
    const QString value = read::trimmed(prefs.value(QLatin1String(prefix) + brand));
    return value.isEmpty() ? std::nullopt : std::optional<QString>(value);
  };
  const auto whole = [&](const char* prefix) { return read::integer(prefs.value(QLatin1String(prefix) + brand)); };
  v.paperSize = text("printer_paper_size_");
  v.kitchenPaperSize = text("printer_kitchen_paper_size_");
  v.barPaperSize = text("printer_bar_paper_size_");
  v.bluetoothPaperSize = text("printer_bluetooth_paper_size_");
  v.cashierPrintChannel = text("printer_cashier_channel_");
  v.feedLines = whole("printer_feed_lines_");
  v.fontScale = whole("printer_font_scale_");
}

}  // namespace

// ------------------------------------------------------------------ payload

QByteArray PosOptionsPayload::toJson() const {
  // Each key here has to match the name the store's configuration uses, since fetchRemoteSettings
  // and the cached record read the same names back.
  return orderedJsonObject({
      {"pos_show_product_images", posShowProductImages},
      {"pos_show_product_names", posShowProductNames},
      {"pos_show_barcode_products", posShowBarcodeProducts},
      {"auto_print_new_order", autoPrintNewOrder},
      {"auto_print_on_checkout", autoPrintOnCheckout},
      {"receipt_copies", receiptCopies},
      {"order_copies", orderCopies},
      {"show_receipt_logo", showReceiptLogo},
      {"notification_voice_enabled", notificationVoiceEnabled},
      {"notification_sound_enabled", notificationSoundEnabled},
      {"notification_sound", notificationSound},
      {"pos_product_size", posProductSize},
      {"table_qr_mode", tableQrMode},
      {"vat", vat},
      {"vat_mode", vatMode},
      {"scanner_input_mode", scannerInputMode},
      {"scanner_device_name", scannerDeviceName},
  });
}

// Parsed from the very text that is posted, so the cached config receives the same keys and value
// types as the server. A field added to toJson needs no second entry here.
QVariantMap PosOptionsPayload::toMap() const { return QJsonDocument::fromJson(toJson()).object().toVariantMap(); }

// ------------------------------------------------------------------ rules

QString PosOptionsState::getIosSoundName(const std::optional<QString>& path) {
  // Keyed by the bare file name; a choice without an entry, such as an uploaded "order_5.mp3",
  // gives "level_up.caf".
  static const QHash<QString, QString> names{
      {QStringLiteral("level-up-07.mp3"), QStringLiteral("level_up.caf")},
      {QStringLiteral("notification-piano.mp3"), QStringLiteral("piano.caf")},
      {QStringLiteral("notify-6.mp3"), QStringLiteral("notify_message.caf")},
      {QStringLiteral("ringtone.mp3"), QStringLiteral("ringtone.caf")},
      {QStringLiteral("notification-bell-sound-1.mp3"), QStringLiteral("bell.caf")},
      {QStringLiteral("notification-alt.mp3"), QStringLiteral("velmora.caf")},
      {QStringLiteral("new-notification-066.mp3"), QStringLiteral("tonevale_066.caf")},
      {QStringLiteral("new-notification-09.mp3"), QStringLiteral("tonevale_09.caf")},
      {QStringLiteral("new-notification-022.mp3"), QStringLiteral("tonevale_022.caf")},
      {QStringLiteral("new-notification-062.mp3"), QStringLiteral("tonevale_062.caf")},
      {QStringLiteral("notification.mp3"), QStringLiteral("notification.caf")},
  };
  const QString fallback = QStringLiteral("level_up.caf");
  if (!path || path->isEmpty()) return fallback;
  QString last = *path;
  // The later of the two kinds of separator marks the start of the name. Without one both searches
  // give -1, so mid(0) keeps the whole text: "/a/ringtone.mp3" and "ringtone.mp3" both look up
  // "ringtone.mp3".
  last = last.mid(qMax(last.lastIndexOf(QLatin1Char('/')), last.lastIndexOf(QLatin1Char('\\'))) + 1);
  return names.value(last, fallback);
}

// One filled column is enough. The stored address preference is asked even when a row exists, so a
// row with blank columns does not by itself mean that there is no printer.
bool PosOptionsState::printerConfigured(const std::optional<QVariantMap>& row, const QString& brandId) {
  if (row)
    for (const char* column : {"mac", "ip", "windows_printer_name"})
      if (!read::trimmed(row->value(QLatin1String(column))).isEmpty()) return true;
  return !read::trimmed(PreferenceStore::instance().value(QStringLiteral("printer_mac_") + brandId)).isEmpty();
}

// The page offers one or two copies, so a stored count is folded into that range: 0 and -3 give 1,
// 5 gives 2.
int PosOptionsState::copiesChoice(qint64 count) { return count > 1 ? 2 : 1; }

PosOptionsState::PosOptionsSettingsScreenState(QString brandId, QObject* parent)
    : QObject(parent), brandId_(std::move(brandId)) {}

void PosOptionsState::open() {
  // Has to come before the loading starts: loadLocalThenRemote leaves at once, and setState
  // ignores its change, while the screen is not mounted.
  mounted_ = true;
  startDetached(BleBarcodeService::instance().initialize());
  startDetached(loadSettings());
}

// Running tasks are not cancelled. They go on, may still store preferences, and find out from this
// flag that nothing is to be shown.
void PosOptionsState::close() { mounted_ = false; }

void PosOptionsState::setState(const std::function<void()>& change) {
  // After closing, the change itself is dropped, not just the signal, so work that must happen
  // regardless does not belong inside the callback.
  if (!mounted_) return;
  if (change) change();
  emit changed();
}

PosOptionsPayload PosOptionsState::payload() const {
  PosOptionsPayload p;
  p.posShowProductImages = showProductImages;
  p.posShowProductNames = showProductNames;
  p.posShowBarcodeProducts = showBarcodeProducts;
  p.autoPrintNewOrder = autoPrintNewOrder;
  p.autoPrintOnCheckout = autoPrintOnCheckout;
  p.receiptCopies = receiptCopies;
  p.orderCopies = orderCopies;
  p.showReceiptLogo = showReceiptLogo;
  p.notificationVoiceEnabled = notificationVoiceEnabled;
  p.notificationSoundEnabled = notificationSoundEnabled;
  // The server receives the mapped sound name and not the local path, which would mean nothing on
  // another device.
  p.notificationSound = getIosSoundName(notificationSoundPath);
  p.posProductSize = productSize;
  p.tableQrMode = tableQrMode;
  p.vat = vatRate;
  p.vatMode = vatMode;
  // The scanner values belong to BleBarcodeService and are fetched at this moment; they have no
  // fields of their own in this state.
  const QVariantMap scanner = BleBarcodeService::instance().buildCloudConfigPayload();
  p.scannerInputMode = read::text(scanner.value(QStringLiteral("scanner_input_mode")));
  p.scannerDeviceName = read::text(scanner.value(QStringLiteral("scanner_device_name")));
  return p;
}

// ------------------------------------------------------------------ loading

void PosOptionsState::markEdited(std::initializer_list<const char*> configKeys) {
  // Outside an opening no server answer is about to be adopted, so there is nothing to protect.
  // The names are config keys without the store suffix, because fetchRemoteSettings removes them
  // from the config by that name.
  if (!opening_) return;
  for (const char* k : configKeys) editedWhileOpening_.insert(QString::fromLatin1(k));
}

QCoro::Task<> PosOptionsState::loadSettings() {
  QPointer<PosOptionsState> self(this);
  // Shared ownership lets a push that waits on this opening keep the waker alive even if the state
  // is destroyed or a second opening takes its place.
  auto opening = std::make_shared<Opening>();
  opening_ = opening;
  editedWhileOpening_.clear();
  try {
    auto load = loadLocalThenRemote();
    co_await std::move(load);
  } catch (const std::exception& e) {
    qCWarning(lcSettings).noquote() << "[POS options] opening failed:" << e.what();
  }
  // Set before the signal, so a push that starts later sees a finished opening and does not wait
  // for a signal that has already gone out.
  opening->done = true;
  // The comparison matters when the settings were loaded twice: an older run that ends late must
  // not clear the marker and the edited keys of the newer one.
  if (self && self->opening_ == opening) {
    self->opening_.reset();
    self->editedWhileOpening_.clear();
  }
  // Fired also after a failure or when the state is gone; otherwise a push waiting for it would
  // hang.
  emit opening->waker.fired();
}

QCoro::Task<> PosOptionsState::loadLocalThenRemote() {
  QPointer<PosOptionsState> self(this);
  const QString brand = brandId_;
  try {
    PreferenceStore& prefs = PreferenceStore::instance();
    prefs.open();
    if (!mounted_) co_return;

    // The device's own tax id goes first, and the cached store record is asked only when that is
    // blank.
    QString tax = read::trimmed(prefs.value(key(QStringLiteral("brand_tax_id"))));
    if (tax.isEmpty())
      if (const auto record = BrandSettingsStore::cachedRecord(brand)) tax = BrandSettings::posTaxId(*record);

    const QString vatKey = key(QStringLiteral("pos_vat_rate"));
    double rate = read::numberOr(prefs.value(vatKey), 0);
    // A store with a tax id is not left at a zero rate: a stored 0 becomes 7 and is written back,
    // while without a tax id 0 stays 0.
    if (!tax.isEmpty() && rate <= 0) {
      rate = BrandSettings::kDefaultVatRate;
      writeOrThrow(prefs.setValue(vatKey, rate));
    }

    auto rowJob = DatabaseHelper::instance().getPrinterSettings(brand);
    const std::optional<QVariantMap> row = co_await std::move(rowJob);
    if (!self) co_return;
    // Serves only as the default of the two automatic printing switches. A stored choice, even
    // false, goes before it.
    const bool printer = printerConfigured(row, brand);
    const auto flag = [&](const char* option, bool fallback) {
      return prefs.getBool(key(QLatin1String(option))).value_or(fallback);
    };
    const auto text = [&](const QString& k) -> std::optional<QString> {
      const QVariant v = prefs.value(k);
      if (!v.isValid() || v.isNull()) return std::nullopt;
      return read::text(v);
    };
    // The switches are read inside this callback, after the wait for the printer row, so one that
    // was changed and stored during the wait is picked up with its new value.
    setState([&] {
      taxId = tax;
      hasTaxId = !tax.isEmpty();
      showProductImages = flag("pos_show_product_images", true);
      showProductNames = flag("pos_show_product_names", true);
      showBarcodeProducts = flag("pos_show_barcode_products", true);
      autoPrintNewOrder = flag("auto_print_new_order", printer);
      autoPrintOnCheckout = flag("auto_print_on_checkout", printer);
      showReceiptLogo = flag("show_receipt_logo", true);
      notificationVoiceEnabled = flag("notification_voice_enabled", true);
      notificationSoundEnabled = flag("notification_sound_enabled", true);
      posSoundFeedbackEnabled = prefs.getBool(QString::fromLatin1(PosSoundService::kPreferenceKey)).value_or(false);
      notificationSoundPath = text(key(QStringLiteral("notification_sound_path")));
      notificationSoundName = text(key(QStringLiteral("notification_sound_name")));
      receiptCopies = 1;
      orderCopies = 1;
      tableQrMode = text(key(QStringLiteral("table_qr_mode"))).value_or(QStringLiteral("static"));
      productSize = text(key(QStringLiteral("pos_product_size"))).value_or(QStringLiteral("normal"));
      vatRate = rate;
      vatMode = prefs.value(key(QStringLiteral("pos_vat_mode"))).toString() == QLatin1String("excluded")
                    ? QStringLiteral("excluded")
                    : QStringLiteral("included");
    });

    // The printer settings row wins over the per-store copies key.
    const auto copies = [&](const char* column, const char* option) {
      // A column without a whole number falls through to the preference, and a missing preference
      // to 1. A row value of 3 is returned as 3 and folded to 2 by copiesChoice below.
      if (row)
        if (const auto n = read::integer(row->value(QLatin1String(column)))) return *n;
      return read::integer(prefs.value(key(QLatin1String(option)))).value_or(1);
    };
    const qint64 receipts = copies("copies", "receipt_copies");
    const qint64 tickets = copies("order_copies", "order_copies");
    if (!mounted_) co_return;
    setState([&] {
      if (!editedWhileOpening("receipt_copies")) receiptCopies = copiesChoice(receipts);
      if (!editedWhileOpening("order_copies")) orderCopies = copiesChoice(tickets);
    });
  } catch (const std::exception& e) {
    qCWarning(lcSettings).noquote() << "[POS options] local options not loaded:" << e.what();
    // Leaves before the server is asked, so a failure to read the local options also skips
    // fetchRemoteSettings.
    co_return;
  }
  auto fetch = fetchRemoteSettings();
  co_await std::move(fetch);
}

QCoro::Task<> PosOptionsState::fetchRemoteSettings() {
  QPointer<PosOptionsState> self(this);
  const QString brand = brandId_;
  // The state may be gone after any wait: keys come from the copy of the id.
  const auto key = [&brand](const QString& option) { return option + QLatin1Char('_') + brand; };
  try {
    auto tokenJob = settingsAccessToken();
    const std::optional<QString> token = co_await std::move(tokenJob);
    // Without a token, or with a status other than 200 below, the device simply keeps the values
    // it has loaded.
    if (!token) co_return;
    auto get = settingsRequest("GET", *token, brand, {});
    const ApiResponse response = co_await std::move(get);
    if (response.statusCode != 200) co_return;
    QString error;
    const auto recordJson = BrandSettingsStore::recordOfAnswer(response.rawBody, &error);
    if (!recordJson) throw std::runtime_error(error.toStdString());
    const QVariantMap record = recordJson->toVariantMap();
    // Checked before the first write, so a record that names another store changes neither the
    // preferences nor the fields.
    if (!BrandSettings::belongsTo(record, brand)) throw std::runtime_error("the answer is the record of another store");
    QVariantMap config = BrandSettings::configOf(record);
    // What was changed here since the screen opened stays as it was set: the
    // store's older copy does not replace it (the push that follows sends it).
    const QSet<QString> edited = self ? self->editedWhileOpening_ : QSet<QString>();
    // A removed key looks as if the store had never sent it, so the contains tests and
    // configSwitch below leave the local value alone. The scanner service is handed the same
    // reduced config.
    for (const QString& k : edited) config.remove(k);
    PreferenceStore& prefs = PreferenceStore::instance();

    std::optional<QString> qrCandidate;
    // Needs its own test, because the candidate is taken from the full record, from which the
    // edited keys were not removed.
    if (!edited.contains(QStringLiteral("table_qr_mode"))) qrCandidate = BrandSettings::qrModeCandidate(record);
    const QString qr = qrCandidate.value_or(self ? self->tableQrMode : QStringLiteral("static"));

    const QString tax = BrandSettings::posTaxId(record);
    // With the state gone, the stored tax id stands in for the field, so the VAT rule below works
    // the same after the screen is destroyed.
    bool taxKnown = self ? self->hasTaxId : !read::trimmed(prefs.value(key(QStringLiteral("brand_tax_id")))).isEmpty();
    // An empty tax id in the answer does not erase the one this device knows.
    if (!tax.isEmpty()) {
      taxKnown = true;
      if (self) {
        self->taxId = tax;
        self->hasTaxId = true;
      }
      writeOrThrow(prefs.setString(key(QStringLiteral("brand_tax_id")), tax));
    }

    // VAT is adopted only from an answer that carries it; without one the
    // device keeps its own rate (at least 7 with a tax id) and mode.
    const double current = self ? self->vatRate : read::numberOr(prefs.value(key(QStringLiteral("pos_vat_rate"))), 0);
    std::optional<double> rate;
    if (config.contains(QStringLiteral("vat")))
      rate = BrandSettings::clampVatRate(BrandSettings::configNumber(config, QStringLiteral("vat")).value_or(0));
    else if (taxKnown && current <= 0)
      rate = current;
    // With a tax id known, a "vat" of 0 becomes 7, and so does a missing one when the device rate
    // is 0. Without a tax id a sent 0 stays 0. A missing "vat" beside a device rate of 10 leaves
    // the rate unset, so nothing is written.
    if (rate && taxKnown && *rate <= 0) rate = BrandSettings::kDefaultVatRate;
    std::optional<QString> mode;
    if (config.contains(QStringLiteral("vat_mode"))) mode = BrandSettings::vatMode(config.value("vat_mode"));

    // The preferences are written first and do not depend on the screen, so the answer is kept
    // even if the page was closed during the request. An unknown mode is neither stored nor shown.
    if (BrandSettings::isQrMode(qr)) writeOrThrow(prefs.setString(key(QStringLiteral("table_qr_mode")), qr));
    if (rate) writeOrThrow(prefs.setValue(key(QStringLiteral("pos_vat_rate")), *rate));
    if (mode) writeOrThrow(prefs.setString(key(QStringLiteral("pos_vat_mode")), *mode));
    std::optional<QString> size;
    if (config.contains(QStringLiteral("pos_product_size"))) {
      size = read::text(config.value(QStringLiteral("pos_product_size")));
      writeOrThrow(prefs.setString(key(QStringLiteral("pos_product_size")), *size));
    }

    if (self && self->mounted_) {
      self->setState([&] {
        if (BrandSettings::isQrMode(qr)) self->tableQrMode = qr;
        if (rate) self->vatRate = *rate;
        if (mode) self->vatMode = *mode;
        if (size) self->productSize = *size;
      });
      // Each text is both the config key and the front part of the preference key, and is paired
      // with the field it drives. A new switch that should follow the store needs a row here.
      const std::pair<const char*, bool PosOptionsState::*> switches[] = {
          {"pos_show_product_images", &PosOptionsState::showProductImages},
          {"pos_show_product_names", &PosOptionsState::showProductNames},
          {"pos_show_barcode_products", &PosOptionsState::showBarcodeProducts},
          {"auto_print_new_order", &PosOptionsState::autoPrintNewOrder},
          {"auto_print_on_checkout", &PosOptionsState::autoPrintOnCheckout},
          {"show_receipt_logo", &PosOptionsState::showReceiptLogo},
          {"notification_voice_enabled", &PosOptionsState::notificationVoiceEnabled},
          {"notification_sound_enabled", &PosOptionsState::notificationSoundEnabled},
      };
      for (const auto& [option, field] : switches) {
        const auto on = BrandSettings::configSwitch(config, QLatin1String(option));
        // No value means that the store did not send the switch or that it was edited during the
        // opening; the local choice then stays.
        if (!on) continue;
        prefs.setBool(key(QLatin1String(option)), *on);
        // The init-capture gives the lambda a plain copy of the structured binding. QPointer has
        // no ->* operator, which is why the raw pointer is taken.
        self->setState([&, field = field] { self.data()->*field = *on; });
      }
    }

    // Called whether or not the screen is still there, since it works with the service and the
    // copied store id alone.
    auto scanner = BleBarcodeService::instance().applyRemoteConfig(config, brand);
    co_await std::move(scanner);
  } catch (const std::exception& e) {
    qCWarning(lcSettings).noquote() << "[POS options] the store's copy was not adopted:" << e.what();
  }
}

// ------------------------------------------------------------------ pushing

QCoro::Task<> PosOptionsState::syncAllSettingsToCloud() {
  QPointer<PosOptionsState> self(this);
  const QString brand = brandId_;
  // Shown before the possible wait for the opening, so the page reacts at once. Each later exit
  // with a mounted screen has to emit progressClosed, or the message would stay.
  emit progressShown(kSyncingMessage);
  // A push during the opening waits for the store's copy: sent before it,
  // the set would carry this device's older values over what another device
  // stored.
  if (std::shared_ptr<Opening> opening = opening_; opening && !opening->done) {
    // The local shared pointer keeps the waker alive during the wait, even if loadSettings lets go
    // of its own.
    co_await qCoro(&opening->waker, &detail::Waker::fired);
    // The screen went meanwhile: the change stays on this device and goes
    // with the next push.
    if (!self) co_return;
  }
  // The set as it stands when the push starts.
  const PosOptionsPayload sent = self->payload();
  bool ok = false;
  try {
    auto tokenJob = settingsAccessToken();
    const std::optional<QString> token = co_await std::move(tokenJob);
    // Without a token the progress closes with no error message. The change is already in the
    // preferences and travels with a later push, because a push carries the complete set.
    if (!token) {
      if (self && self->mounted_) emit self->progressClosed();
      co_return;
    }
    // The same snapshot is posted and later merged into the cached record. An option changed while
    // the request runs is therefore not cached as accepted; it follows with its own push.
    auto post = settingsRequest("POST", *token, brand, sent.toJson());
    const ApiResponse response = co_await std::move(post);
    // Exactly 200 counts. With another status the cached record stays as it was, so it does not
    // claim values the server did not take.
    ok = response.statusCode == 200;
    if (ok)
      BrandSettingsStore::configPatchMerge(brand, sent.toMap());
    else
      qCWarning(lcSettings).noquote() << "[POS options] push refused:" << response.statusCode << response.body;
  } catch (const std::exception& e) {
    qCWarning(lcSettings).noquote() << "[POS options] push failed:" << e.what();
  }
  // Comes after the merge on purpose of order: the cached record is updated for a closed screen
  // too, and only the messages are left out.
  if (!self || !self->mounted_) co_return;
  if (!ok) emit self->errorToast(kSaveFailedMessage);
  emit self->progressClosed();
}

// ------------------------------------------------------------------ setters

QCoro::Task<> PosOptionsState::setSwitch(bool PosOptionsState::*field, QString option, bool on) {
  // The option name serves as config key and, with the store suffix, as preference key. It is
  // noted before anything else so that an answer arriving during the opening cannot turn the
  // switch back.
  if (opening_) editedWhileOpening_.insert(option);
  setState([&] { this->*field = on; });
  // A push is made only for a value that was stored; otherwise the server would hold a setting
  // this device forgets at the next start.
  if (!PreferenceStore::instance().setBool(key(option), on)) co_return;
  auto push = syncAllSettingsToCloud();
  co_await std::move(push);
}

QCoro::Task<> PosOptionsState::setShowBarcodeProducts(bool on) {
  return setSwitch(&PosOptionsState::showBarcodeProducts, QStringLiteral("pos_show_barcode_products"), on);
}
QCoro::Task<> PosOptionsState::setAutoPrintIncomingOrders(bool on) {
  return setSwitch(&PosOptionsState::autoPrintNewOrder, QStringLiteral("auto_print_new_order"), on);
}
QCoro::Task<> PosOptionsState::setAutoPrintOnCheckout(bool on) {
  return setSwitch(&PosOptionsState::autoPrintOnCheckout, QStringLiteral("auto_print_on_checkout"), on);
}
QCoro::Task<> PosOptionsState::setShowReceiptLogo(bool on) {
  return setSwitch(&PosOptionsState::showReceiptLogo, QStringLiteral("show_receipt_logo"), on);
}
QCoro::Task<> PosOptionsState::setNotificationVoiceEnabled(bool on) {
  return setSwitch(&PosOptionsState::notificationVoiceEnabled, QStringLiteral("notification_voice_enabled"), on);
}
QCoro::Task<> PosOptionsState::setNotificationSoundEnabled(bool on) {
  return setSwitch(&PosOptionsState::notificationSoundEnabled, QStringLiteral("notification_sound_enabled"), on);
}

QCoro::Task<> PosOptionsState::setShowProductImages(bool on) {
  PreferenceStore& prefs = PreferenceStore::instance();
  // Unlike setSwitch, the preferences are written before the fields change, so a failed write
  // leaves the page as it was.
  if (!prefs.setBool(key(QStringLiteral("pos_show_product_images")), on)) co_return;
  // Without pictures the names are the only label a tile has.
  if (!on && !prefs.setBool(key(QStringLiteral("pos_show_product_names")), true)) co_return;
  if (!mounted_) co_return;
  // Both keys are noted, since the two options depend on each other: a store copy with the names
  // off, adopted after the pictures were turned off here, would leave tiles without a label.
  markEdited({"pos_show_product_images", "pos_show_product_names"});
  setState([&] {
    showProductImages = on;
    if (!on) showProductNames = true;
  });
  auto push = syncAllSettingsToCloud();
  co_await std::move(push);
}

QCoro::Task<> PosOptionsState::setShowProductNames(bool on) {
  // The counterpart of the rule in setShowProductImages: with the pictures off, a request to hide
  // the names is ignored without a message.
  if (!on && !showProductImages) co_return;
  if (!PreferenceStore::instance().setBool(key(QStringLiteral("pos_show_product_names")), on)) co_return;
  if (!mounted_) co_return;
  markEdited({"pos_show_product_names"});
  setState([&] { showProductNames = on; });
  auto push = syncAllSettingsToCloud();
  co_await std::move(push);
}

QCoro::Task<> PosOptionsState::setPosSoundFeedbackEnabled(bool on) {
  setState([&] { posSoundFeedbackEnabled = on; });
  // This switch belongs to the device. It is not part of the payload, so no push follows.
  PosSoundService::setEnabled(on);
  co_return;
}

QCoro::Task<> PosOptionsState::setProductSize(QString size) {
  markEdited({"pos_product_size"});
  setState([&] { productSize = size; });
  PreferenceStore& prefs = PreferenceStore::instance();
  if (!prefs.setString(key(QStringLiteral("pos_product_size")), size)) co_return;
  // A second copy without the store suffix is kept beside the store's own. Both have to be written
  // before the push.
  if (!prefs.setString(QStringLiteral("pos_product_size"), size)) co_return;
  auto push = syncAllSettingsToCloud();
  co_await std::move(push);
}

QCoro::Task<> PosOptionsState::setReceiptCopies(int copies) { return setCopies(true, copies); }
QCoro::Task<> PosOptionsState::setOrderCopies(int copies) { return setCopies(false, copies); }

QCoro::Task<> PosOptionsState::setCopies(bool receipt, int copies) {
  QPointer<PosOptionsState> self(this);
  const QString brand = brandId_;
  // Folded before it is shown or stored, so the field, the preference, the printer row and the
  // push all carry 1 or 2.
  const int n = copiesChoice(copies);
  markEdited({receipt ? "receipt_copies" : "order_copies"});
  setState([&] { (receipt ? receiptCopies : orderCopies) = n; });
  // The row is given both counts, the new one and the current value of the other field. They are
  // taken before the wait, after which the state may no longer exist.
  const int receipts = receipt ? n : receiptCopies;
  const int tickets = receipt ? orderCopies : n;
  try {
    writeOrThrow(PreferenceStore::instance().setValue(
        key(receipt ? QStringLiteral("receipt_copies") : QStringLiteral("order_copies")), n));
    // Only the counts are given: the save keeps the rest of the row, so a
    // printer change made meanwhile stays.
    DatabaseHelper::PrinterSettingsValues values;
    values.copies = receipts;
    values.orderCopies = tickets;
    auto rowJob = DatabaseHelper::instance().getPrinterSettings(brand);
    // Read only to learn whether a row exists; its contents are not copied into the values to be
    // saved.
    const std::optional<QVariantMap> row = co_await std::move(rowJob);
    // A device without a row reads its paper, channel, feed and type size
    // from the preferences; the row made here, which printing reads first,
    // carries those instead of the row's defaults.
    if (!row) keepDevicePrinterSettings(values, brand);
    auto save = DatabaseHelper::instance().savePrinterSettings(brand, values);
    co_await std::move(save);
  } catch (const std::exception& e) {
    qCWarning(lcSettings).noquote() << "[POS options] copies not stored:" << e.what();
    // A count that could not be stored is not pushed.
    co_return;
  }
  if (!self) co_return;
  // Called through the guarded pointer, because the two database waits above may have outlasted
  // the state.
  auto push = self->syncAllSettingsToCloud();
  co_await std::move(push);
}

QCoro::Task<> PosOptionsState::saveVatSettings(std::optional<QString> mode, std::optional<double> rate) {
  // Without a rate the current one is used; one outside the range is limited, so 120 becomes 100.
  double r = BrandSettings::clampVatRate(rate.value_or(vatRate));
  // A tax id rules out a zero rate: asking for 0 gives a warning and 7, while without a tax id 0
  // is accepted.
  if (hasTaxId && r <= 0) {
    if (mounted_) emit warningToast(kVatForcedMessage);
    r = BrandSettings::kDefaultVatRate;
  }
  const QString m = BrandSettings::vatMode(mode.value_or(QString()));
  markEdited({"vat", "vat_mode"});
  setState([&] {
    vatRate = r;
    vatMode = m;
  });
  // The fields already show the new pair here. Both preferences have to be stored before the push
  // is made, so a failure of either ends the call locally.
  PreferenceStore& prefs = PreferenceStore::instance();
  if (!prefs.setValue(key(QStringLiteral("pos_vat_rate")), r)) co_return;
  if (!prefs.setString(key(QStringLiteral("pos_vat_mode")), m)) co_return;
  auto push = syncAllSettingsToCloud();
  co_await std::move(push);
}

QCoro::Task<> PosOptionsState::setTableQrMode(QString mode) {
  // Refused before a field or preference changes, so the pushed mode stays one that tableQrMode
  // would accept.
  if (!BrandSettings::isQrMode(mode)) co_return;
  markEdited({"table_qr_mode"});
  setState([&] { tableQrMode = mode; });
  if (!PreferenceStore::instance().setString(key(QStringLiteral("table_qr_mode")), mode)) co_return;
  auto push = syncAllSettingsToCloud();
  co_await std::move(push);
}

// ------------------------------------------------------------------ alert sounds

const QList<PosOptionsState::BuiltinSound>& PosOptionsState::builtinSounds() {
  // Each asset name has to appear in the same spelling in getIosSoundName. A sound added only here
  // could be chosen, but its push would carry "level_up.caf".
  static const QList<BuiltinSound> sounds{
      {QStringLiteral("level-up-07.mp3"), QStringLiteral("Level Up (เสียงหลัก)")},
      {QStringLiteral("notification-piano.mp3"), QStringLiteral("Piano Notification")},
      {QStringLiteral("notify-6.mp3"), QStringLiteral("Notify Message")},
      {QStringLiteral("ringtone.mp3"), QStringLiteral("Ringtone Gentle")},
      {QStringLiteral("notification-bell-sound-1.mp3"), QStringLiteral("Bell Sound")},
      {QStringLiteral("notification-alt.mp3"), QStringLiteral("Velmora Notification")},
      {QStringLiteral("new-notification-066.mp3"), QStringLiteral("Tonevale 066")},
      {QStringLiteral("new-notification-09.mp3"), QStringLiteral("Tonevale 09")},
      {QStringLiteral("new-notification-022.mp3"), QStringLiteral("Tonevale 022")},
      {QStringLiteral("new-notification-062.mp3"), QStringLiteral("Tonevale 062")},
  };
  return sounds;
}

namespace {

// Limits a label to 15 characters: a name of 15 is kept, one of 16 becomes its first 12 and three
// dots.
QString shortened(const QString& name) { return name.size() <= 15 ? name : name.left(12) + QStringLiteral("..."); }

QString withoutExtension(const QString& name) {
  // Cuts at the last dot only, so "a.b.mp3" becomes "a.b".
  const int dot = name.lastIndexOf(QLatin1Char('.'));
  return dot < 0 ? name : name.left(dot);
}

const QStringList& soundExtensions() {
  // Used both for the file dialog's filter and for the check in storeUploadedSound, so what the
  // dialog offers is what the copy accepts.
  static const QStringList list{"mp3", "m4a", "wav", "aac", "ogg"};
  return list;
}

}  // namespace

bool PosOptionsState::isUploadedChoice(const std::optional<QString>& choice) {
  if (!choice) return false;
  // Built-in choices are bare file names, so a separator of either kind marks a stored path, and
  // kWebLoaded marks an upload that has no path.
  return *choice == kWebLoaded || choice->contains(QLatin1Char('/')) || choice->contains(QLatin1Char('\\'));
}

QString PosOptionsState::readableSoundName(const std::optional<QString>& choice,
                                           const std::optional<QString>& storedName) {
  if (!choice) return QStringLiteral("Level Up");
  for (const BuiltinSound& b : builtinSounds()) {
    if (b.asset != *choice) continue;
    QString name = b.display;
    // Strips the describing words to get a short label: "Piano Notification" becomes "Piano", and
    // "Level Up (เสียงหลัก)" becomes "Level Up".
    for (const char* cut : {" (เสียงหลัก)", " Notification", " Message", " Gentle", " Sound"})
      name.remove(QString::fromUtf8(cut));
    return name.trimmed();
  }
  if (*choice == kWebLoaded) {
    const QString stored = storedName && !storedName->isEmpty() ? *storedName : kUploadedSoundName;
    return shortened(withoutExtension(stored));
  }
  QString last = *choice;
  last = last.mid(qMax(last.lastIndexOf(QLatin1Char('/')), last.lastIndexOf(QLatin1Char('\\'))) + 1);
  last = withoutExtension(last);
  // This is the prefix storeUploadedSound gives its copies. The rest of such a name is the encoded
  // store id, which says nothing to a reader, so a general label is shown.
  if (last.startsWith(QLatin1String("order_"))) return kUploadedSoundName;
  return shortened(last);
}

QString PosOptionsState::getReadableSoundName(const std::optional<QString>& choice) const {
  return readableSoundName(choice, notificationSoundName);
}

QString PosOptionsState::selectorSoundName(const QString& asset) {
  const QString name = readableSoundName(asset, std::nullopt);
  // readableSoundName has removed the mark of the main sound, so the selector adds it again for
  // the default one.
  return asset == kDefaultSound ? name + QStringLiteral(" (เสียงหลัก)") : name;
}

QString PosOptionsState::soundsFolder() {
  return QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)).filePath("notification_sounds");
}

std::optional<QString> PosOptionsState::storeUploadedSound(const QString& brandId, const QString& pickedPath) {
  const QString name = QFileInfo(pickedPath).fileName();
  const int dot = name.lastIndexOf(QLatin1Char('.'));
  // A name without a dot is taken as mp3, and the ending is lowered before the check, so
  // "Clip.WAV" passes as "wav".
  const QString ext = dot < 0 ? QStringLiteral("mp3") : name.mid(dot + 1).toLower();
  if (!soundExtensions().contains(ext)) {
    qCWarning(lcSettings).noquote() << "[POS options] a sound of another type was refused:" << name;
    return std::nullopt;
  }
  const QString folder = soundsFolder();
  if (!QDir().mkpath(folder)) return std::nullopt;
  // The store id becomes one file-name segment, never a path of its own.
  const QString safeId = QString::fromLatin1(QUrl::toPercentEncoding(brandId));
  // The name depends on store and extension alone, so a second mp3 of the same store replaces the
  // first. An id such as "a/b" becomes "a%2Fb" and adds no folder.
  const QString target = QDir(folder).filePath(QStringLiteral("order_") + safeId + QLatin1Char('.') + ext);
  // Canonical paths resolve links and ".." parts, so the comparison shows whether the target
  // really lies directly in the sounds folder. An empty result means that the folder cannot be
  // resolved.
  const QString root = QDir(folder).canonicalPath();
  if (root.isEmpty() || QFileInfo(QFileInfo(target).absolutePath()).canonicalFilePath() != root) return std::nullopt;
  QFile in(pickedPath);
  // An empty file is refused along with one that is too large or cannot be opened.
  if (!in.open(QIODevice::ReadOnly) || in.size() <= 0 || in.size() > kMaxSoundBytes) return std::nullopt;
  // Copied piece by piece: the file is never held whole, and one that grew
  // past the bound since it was checked is not kept.
  QSaveFile out(target);
  // QSaveFile writes to a temporary file and puts it in place at commit, so an earlier sound of
  // the same name survives a copy that fails halfway.
  if (!out.open(QIODevice::WriteOnly)) return std::nullopt;
  qint64 copied = 0;
  while (!in.atEnd()) {
    const QByteArray piece = in.read(64 * 1024);
    // An empty piece before the end means a read error. Leaving the loop keeps atEnd false, which
    // the check below takes as a failure.
    if (piece.isEmpty() && !in.atEnd()) break;
    copied += piece.size();
    if (copied > kMaxSoundBytes || out.write(piece) != piece.size()) {
      out.cancelWriting();
      break;
    }
  }
  // Three failures meet here: nothing was copied, the reading stopped early, or commit refused.
  // The last also covers cancelWriting, which makes commit discard the temporary file.
  if (copied == 0 || !in.atEnd() || !out.commit()) {
    qCWarning(lcSettings).noquote() << "[POS options] the sound could not be written:" << target;
    return std::nullopt;
  }
  return QFileInfo(target).absoluteFilePath();
}

void PosOptionsState::showSoundSelectorDialog() {
  // The page supplies the opener; without one the call does nothing.
  if (soundSelectorOpener) soundSelectorOpener();
}

QCoro::Task<> PosOptionsState::selectBuiltinSound(QString name) {
  PreferenceStore& prefs = PreferenceStore::instance();
  // Four writes in a row, and the first failure ends the call with the fields unchanged. The two
  // keys without a store suffix let the choice be found apart from this store.
  if (!prefs.setString(key(QStringLiteral("notification_sound_path")), name)) co_return;
  if (!prefs.setString(QStringLiteral("global_notification_sound_path"), name)) co_return;
  if (!prefs.setString(QStringLiteral("last_selected_notification_sound"), name)) co_return;
  if (!prefs.setBool(key(QStringLiteral("notification_sound_enabled")), true)) co_return;
  if (!mounted_) co_return;
  // Only the switch is noted: fetchRemoteSettings does not adopt a sound path, so the chosen sound
  // needs no protection.
  markEdited({"notification_sound_enabled"});
  setState([&] {
    notificationSoundPath = name;
    notificationSoundEnabled = true;
  });
  auto push = syncAllSettingsToCloud();
  co_await std::move(push);
}

QCoro::Task<std::optional<QString>> PosOptionsState::pickSoundFile() {
  QVariantList exts;
  for (const QString& e : soundExtensions()) exts << e;
  const QVariantMap sounds{{QStringLiteral("label"), QStringLiteral("เสียง")}, {QStringLiteral("extensions"), exts}};
  const QVariantMap args{{QStringLiteral("acceptedTypes"), QVariantList{sounds}}};
  auto call = quorvane::Messenger::instance().invokeMethod(QStringLiteral("quorvane/file_selector"),
                                                           QStringLiteral("openFile"), args);
  const quorvane::MethodReply reply = co_await std::move(call);
  // A failed call is logged, while an empty path below is not; both reach the caller as no file
  // chosen.
  if (!reply.ok()) {
    qCWarning(lcSettings).noquote() << "[POS options] sound picker failed:" << quorvane::describe(reply);
    co_return std::nullopt;
  }
  const QString path = reply.value.toString();
  if (path.isEmpty()) co_return std::nullopt;
  co_return path;
}

QCoro::Task<> PosOptionsState::pickNotificationSound() {
  QPointer<PosOptionsState> self(this);
  const QString brand = brandId_;
  // A picker set from outside takes the place of the platform dialog, and both give the path or
  // nothing.
  auto pick = soundFilePicker ? soundFilePicker() : pickSoundFile();
  const std::optional<QString> picked = co_await std::move(pick);
  if (!picked) co_return;
  // Refused before a byte is read: an alert sound is a short clip.
  if (QFileInfo(*picked).size() > kMaxSoundBytes) {
    qCWarning(lcSettings).noquote() << "[POS options] a sound past the size bound was refused:" << *picked;
    if (self && self->mounted_) emit self->errorToast(kSoundTooLargeMessage);
    co_return;
  }
  // The copy runs on a worker: a slow disk does not hold up the page.
  const QString path = *picked;
  // The worker gets its own copies of the id and the path and calls a static function, so it does
  // not touch the state, which may be destroyed meanwhile.
  auto copying = QtConcurrent::run([brand, path] { return storeUploadedSound(brand, path); });
  const std::optional<QString> stored = co_await std::move(copying);
  if (!stored) co_return;
  PreferenceStore& prefs = PreferenceStore::instance();
  // The keys are built from the copied id, since the member key() cannot be used once the state is
  // gone. The sound is stored even if the page was closed during the copy.
  for (const QString& k :
       {QStringLiteral("notification_sound_path_") + brand, QStringLiteral("global_notification_sound_path"),
        QStringLiteral("last_selected_notification_sound")})
    if (!prefs.setString(k, *stored)) co_return;
  if (!prefs.setBool(QStringLiteral("notification_sound_enabled_") + brand, true)) co_return;
  if (!self || !self->mounted_) co_return;
  self->markEdited({"notification_sound_enabled"});
  self->setState([&] {
    self->notificationSoundPath = *stored;
    self->notificationSoundEnabled = true;
  });
  emit self->successToast(kSoundStoredMessage);
}

QCoro::Task<> PosOptionsState::clearNotificationSound() {
  PreferenceStore& prefs = PreferenceStore::instance();
  // Copied before the field is reset, since the fallbacks are compared with it.
  const std::optional<QString> cleared = notificationSoundPath;
  QStringList keys{key(QStringLiteral("notification_sound_path")), key(QStringLiteral("notification_sound_base64")),
                   key(QStringLiteral("notification_sound_name"))};
  // The fallbacks that name the cleared sound go with it, so the alert
  // plays what the card shows.
  if (cleared)
    for (const QString& global :
         {QStringLiteral("global_notification_sound_path"), QStringLiteral("last_selected_notification_sound")})
      if (read::text(prefs.value(global)) == *cleared) keys << global;
  if (!prefs.removeMany(keys)) co_return;
  if (!mounted_) co_return;
  setState([&] {
    notificationSoundPath.reset();
    notificationSoundName.reset();
    // Only the preview of an uploaded sound is stopped; a built-in one playing in the selector
    // goes on.
    if (isUploadedChoice(previewingSound)) {
      AppNotificationService::stopNotificationSound();
      previewingSound.reset();
    }
  });
  co_return;
}

QCoro::Task<> PosOptionsState::togglePreviewSound(QString choice) {
  // A second press on the playing choice stops it. A press on another one skips this branch and
  // makes that the shown preview.
  if (previewingSound && *previewingSound == choice) {
    AppNotificationService::stopNotificationSound();
    setState([&] { previewingSound.reset(); });
    co_return;
  }
  if (!mounted_) co_return;
  QPointer<PosOptionsState> self(this);
  setState([&] { previewingSound = choice; });
  // Stays false when the call throws, so a refused and a failed preview are handled alike below.
  // The mark is taken back only if it still names this choice; a preview started during the wait
  // keeps its own.
  bool played = false;
  try {
    auto play = AppNotificationService::previewNotificationSound(choice);
    played = co_await std::move(play);
  } catch (const std::exception& e) {
    qCWarning(lcSettings).noquote() << "[Notification Sound] preview failed: " << e.what();
  }
  // A preview that did not start is not shown as playing.
  if (!played && self && self->previewingSound == choice) self->setState([&] { self->previewingSound.reset(); });
}

QCoro::Task<> PosOptionsState::enableDeviceNotifications() {
  QPointer<PosOptionsState> self(this);
  // An exception leaves this false, so the user gets the same warning as for a plain refusal.
  bool ok = false;
  try {
    auto job = AppNotificationService::enableForCurrentDevice();
    ok = co_await std::move(job);
  } catch (const std::exception& e) {
    qCWarning(lcSettings).noquote() << "[POS options] push messages not enabled:" << e.what();
  }
  if (!self || !self->mounted_) co_return;
  if (ok)
    emit self->successToast(kDeviceEnabledMessage);
  else
    emit self->warningToast(kDeviceNotEnabledMessage);
}

}  // namespace qv
