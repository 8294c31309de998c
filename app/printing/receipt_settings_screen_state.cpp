// The settings page's state: loading (printer row first, then the store's
// preference keys, then defaults), the backend's copy merged in, saving
// locally and to the backend, and the immediate saves of the page's controls.
#include "printing/receipt_settings_screen_state.h"

#include <QJsonDocument>
#include <QPointer>
#include <stdexcept>

#include "core/start_detached.h"
#include "core/value_reader.h"
#include "data/database_helper.h"
#include "net/api_service.h"
#include "printing/cached_store_record.h"
#include "printing/printing_log.h"
#include "system/app_presence_service.h"
#include "session/preference_store.h"
#include "session/storage_service.h"

namespace qv {

namespace {

using Row = std::optional<QVariantMap>;

QString pk(const char* prefix, const QString& brandId) { return QString::fromLatin1(prefix) + brandId; }

QString column(const Row& row, const char* name) {
  return row ? read::trimmed(row->value(QLatin1String(name))) : QString();
}

// A whole number written in the row ("2" and 2; "2.5" is not one).
std::optional<int> rowWhole(const Row& row, const char* name) {
  return row ? read::wholeInt(row->value(QLatin1String(name))) : std::nullopt;
}

std::optional<int> prefInt(const QString& key) {
  const auto v = read::integer(PreferenceStore::instance().value(key));
  return v ? std::optional<int>(int(*v)) : std::nullopt;
}

// Held to 1 or 2: 0 gives 1, and 5 gives 2.
int copiesRule(int n) { return n >= 2 ? 2 : 1; }

QString channelRule(const QString& c) {
  return c == QLatin1String("bluetooth") || c == QLatin1String("wifi") ? c : QStringLiteral("auto");
}

// What the row and the preferences hold for every setting the fetch merges;
// fallbacks are the caller's (the load's constants or the state's values).
struct Stored {
  QString cashierIp, kitchenIp, barIp;
  // The numbers are held as read, without limits. Whoever takes them over must pass the copies
  // through copiesRule, raise negative feed lines to 0 and normalise the font scale.
  int receiptCopies, orderCopies;
  QString paperSize, kitchenPaperSize, bluetoothPaperSize, barPaperSize, channel;
  int feedLines, fontScale;
};

// The values here serve the first load. The fetch replaces every one of them with what the page
// shows, so a setting stored nowhere keeps its shown value instead of jumping back to a default.
struct Fallbacks {
  int receiptCopies = 1, orderCopies = 1;
  QString paperSize = QStringLiteral("58mm"), kitchenPaperSize = QStringLiteral("80mm");
  QString barPaperSize = QStringLiteral("58mm"), channel = QStringLiteral("auto");
  int feedLines = 2, fontScale = 100;
};

// The first load passes false for trimPrefIps and shows a preference address as it was stored. The
// fetch passes true, because it compares the result with the page's trimmed text and stray spaces
// would count as a difference.
Stored readStored(const Row& row, const QString& brandId, const Fallbacks& f, bool trimPrefIps) {
  PreferenceStore& prefs = PreferenceStore::instance();
  Stored s;
  const auto ip = [&](const char* col, const char* prefix) {
    const QString fromRow = column(row, col);
    if (!fromRow.isEmpty()) return fromRow;
    const QString pref = prefs.getString(pk(prefix, brandId)).value_or(QString());
    return trimPrefIps ? pref.trimmed() : pref;
  };
  s.cashierIp = ip("ip", "printer_ip_");
  s.kitchenIp = ip("kitchen_ip", "printer_kitchen_ip_");
  s.barIp = ip("bar_ip", "printer_bar_ip_");

  // A column that holds no whole number counts as absent and the preference is asked next, so one
  // unreadable value does not force the default.
  const auto whole = [&](const char* col, const char* prefix, int fallback) {
    if (auto n = rowWhole(row, col)) return *n;
    if (auto n = prefInt(pk(prefix, brandId))) return *n;
    return fallback;
  };
  s.receiptCopies = whole("copies", "receipt_copies_", f.receiptCopies);
  s.orderCopies = whole("order_copies", "order_copies_", f.orderCopies);

  // Paper: the row trimmed, else the preference as stored, else the fallback.
  const auto paper = [&](const char* col, const char* prefix, const QString& fallback) {
    QString v = column(row, col);
    if (v.isEmpty()) v = prefs.getString(pk(prefix, brandId)).value_or(QString());
    return v.isEmpty() ? fallback : v;
  };
  s.paperSize = paper("paper_size", "printer_paper_size_", f.paperSize);
  s.kitchenPaperSize = paper("kitchen_paper_size", "printer_kitchen_paper_size_", f.kitchenPaperSize);
  // Bluetooth and bar: the preference trimmed too, and Bluetooth falls back
  // to the front paper just read.
  const auto trimmedPaper = [&](const char* col, const char* prefix, const QString& fallback) {
    QString v = column(row, col);
    if (v.isEmpty()) v = prefs.getString(pk(prefix, brandId)).value_or(QString()).trimmed();
    return v.isEmpty() ? fallback : v;
  };
  s.bluetoothPaperSize = trimmedPaper("bluetooth_paper_size", "printer_bluetooth_paper_size_", s.paperSize);
  s.barPaperSize = trimmedPaper("bar_paper_size", "printer_bar_paper_size_", f.barPaperSize);

  QString channel = column(row, "cashier_print_channel");
  if (channel.isEmpty()) {
    // Only an absent preference takes the fallback. One that is stored but blank leaves the
    // channel empty, and channelRule then turns it into "auto".
    if (auto pref = prefs.getString(pk("printer_cashier_channel_", brandId)))
      channel = pref->trimmed();
    else
      channel = f.channel;
  }
  s.channel = channelRule(channel);
  s.feedLines = whole("feed_lines", "printer_feed_lines_", f.feedLines);
  s.fontScale = whole("font_scale", "printer_font_scale_", f.fontScale);
  return s;
}

// Turns a refused write into an exception, which ends the save before the printer row is written
// or a success toast is shown.
void requireWrite(bool written, const QString& key) {
  if (!written) throw std::runtime_error(("cannot store the preference " + key).toStdString());
}

// The cloud keys the page can change, each with the state's field it
// changes; a fetch leaves these alone once edited.
const QString kCashierIpKey = QStringLiteral("printer_ip");
const QString kKitchenIpKey = QStringLiteral("kitchen_printer_ip");
const QString kBarIpKey = QStringLiteral("bar_printer_ip");

}  // namespace

ReceiptSettingsScreenState::ReceiptSettingsScreenState(QString id, QObject* parent)
    : QObject(parent), brandId(std::move(id)) {}

ReceiptSettingsScreenState::~ReceiptSettingsScreenState() = default;

void ReceiptSettingsScreenState::initState() {
  // With this object as the context, Qt drops the connection when the page's state is destroyed,
  // so the lambda cannot run on a dead object.
  connect(&AppLifecycle::instance(), &AppLifecycle::stateChanged, this,
          [this](AppLifecycleState s) { onLifecycle(s); });
  startDetached(requestPermissionsAndInit());
}

void ReceiptSettingsScreenState::onLifecycle(AppLifecycleState s) {
  // This is the retry after a failed load. Once isInitialised is set, coming back to the
  // foreground loads nothing, so it does not overwrite what the user is typing.
  if (s == AppLifecycleState::resumed && !isInitialised) startDetached(requestPermissionsAndInit());
}

QCoro::Task<> ReceiptSettingsScreenState::requestPermissionsAndInit() {
  // The page can be closed while a coroutine is suspended. The QPointer then turns null, so it
  // must be tested after an await before any member is touched; the other coroutines of this class
  // follow the same rule.
  QPointer<ReceiptSettingsScreenState> self(this);
  try {
    auto loading = loadSavedSettings();
    co_await std::move(loading);
  } catch (const std::exception& e) {
    // The next return to the foreground tries again.
    qCWarning(lcPrinting).noquote() << "[ReceiptSettings] load failed:" << e.what();
    co_return;
  }
  if (!self) co_return;
  auto sampling = loadSampleReceiptData();
  co_await std::move(sampling);
  if (!self) co_return;
  // Set only after the settings and the sample data are in, so a load that failed leaves it false
  // and the retry open. The Windows printers are listed afterwards, and the page does not wait for
  // them.
  isInitialised = true;
  emit changed();
  auto listing = getWindowsPrinters();
  co_await std::move(listing);
}

// Fills the page from local storage, announces it, and only then starts the backend fetch in the
// background. The page is therefore usable offline, and the fetch corrects it later if the answer
// differs.
QCoro::Task<> ReceiptSettingsScreenState::loadSavedSettings() {
  QPointer<ReceiptSettingsScreenState> self(this);
  auto reading = DatabaseHelper::instance().getPrinterSettings(brandId);
  const Row row = co_await std::move(reading);
  if (!self) co_return;
  PreferenceStore& prefs = PreferenceStore::instance();
  const Stored s = readStored(row, brandId, Fallbacks{}, false);

  cashierIp = s.cashierIp;
  kitchenIp = s.kitchenIp;
  barIp = s.barIp;
  // The trimmed copies are the baseline that hasUnsavedChanges compares with and
  // revertUnsavedControllers goes back to.
  savedCashierIp = cashierIp.trimmed();
  savedKitchenIp = kitchenIp.trimmed();
  savedBarIp = barIp.trimmed();
  receiptCopies = copiesRule(s.receiptCopies);
  orderCopies = copiesRule(s.orderCopies);

  // A cashier address held only in the preference does not count.
  const bool configured = !column(row, "mac").isEmpty() || !column(row, "ip").isEmpty() ||
                          !column(row, "windows_printer_name").isEmpty() ||
                          !prefs.getString(pk("printer_mac_", brandId)).value_or(QString()).trimmed().isEmpty();
  // Where the user has made no choice, these two switches follow whether a printer is set up.
  // Printing to the kitchen on checkout starts as on, and the confirm slip as off.
  autoPrintOnCheckout = prefs.getBool(pk("auto_print_on_checkout_", brandId)).value_or(configured);
  autoPrintNewOrder = prefs.getBool(pk("auto_print_new_order_", brandId)).value_or(configured);
  autoPrintKitchenOnCheckout = prefs.getBool(pk("auto_print_kitchen_on_checkout_", brandId)).value_or(true);
  kitchenPrintConfirmSlip = prefs.getBool(pk("kitchen_print_confirm_slip_", brandId)).value_or(false);

  const QVariant config = printing::cachedStoreRecord(brandId).value(QStringLiteral("config"));
  if (config.typeId() == QMetaType::QVariantMap) {
    const QVariantMap c = config.toMap();
    // The cached store record wins over the preferences, but only for the keys it contains. A
    // missing key leaves the value read above, rather than switching the setting off.
    const auto flag = [&c](const char* key, bool& field) {
      if (c.contains(QLatin1String(key))) field = read::isTrue(c.value(QLatin1String(key)));
    };
    flag("auto_print_on_checkout", autoPrintOnCheckout);
    flag("auto_print_new_order", autoPrintNewOrder);
    flag("auto_print_kitchen_on_checkout", autoPrintKitchenOnCheckout);
    flag("kitchen_print_confirm_slip", kitchenPrintConfirmSlip);
  }

  showBarPrinter = !barIp.trimmed().isEmpty();
  const QString rowMac = column(row, "mac");
  if (!rowMac.isEmpty())
    bluetoothAddress = rowMac;
  else
    bluetoothAddress = prefs.getString(pk("printer_mac_", brandId));
  paperSize = s.paperSize;
  kitchenPaperSize = s.kitchenPaperSize;
  bluetoothPaperSize = s.bluetoothPaperSize;
  barPaperSize = s.barPaperSize;
  cashierPrintChannel = s.channel;
  feedLines = std::max(s.feedLines, 0);
  fontScale = PrinterService::normalizeFontScale(s.fontScale);
  QString windows = column(row, "windows_printer_name");
  if (windows.isEmpty()) windows = prefs.getString(pk("printer_windows_name_", brandId)).value_or(QString());
  if (!windows.isEmpty()) selectedWindowsPrinter = windows;
  emit changed();

  auto done = std::make_shared<Completion>();
  // Published before the fetch starts, so a setting changed right after loading finds something to
  // wait for in waitForFetch.
  fetchDone_ = done;
  // The lambda captures nothing and takes its state as parameters. A coroutine keeps copies of its
  // parameters, but not of the lambda's captures, and this lambda is gone once loadSavedSettings
  // returns.
  auto fetching = [](QPointer<ReceiptSettingsScreenState> state,
                     std::shared_ptr<Completion> finished) -> QCoro::Task<> {
    if (state) {
      auto job = state->fetchRemotePrintSettings();
      co_await std::move(job);
    }
    // Reached after a failed fetch too, because fetchRemotePrintSettings catches its own standard
    // exceptions. Without this call a sync waiting in waitForFetch would not go on.
    finished->complete();
  };
  startDetached(fetching(self, done));
}

QCoro::Task<> ReceiptSettingsScreenState::waitForFetch() {
  // The local copy keeps the completion alive while waiting, even if another load replaces
  // fetchDone_ or the page is destroyed. With no fetch started there is nothing to wait for.
  std::shared_ptr<Completion> done = fetchDone_;
  if (!done) co_return;
  auto waiting = waitFor(done);
  co_await std::move(waiting);
}

// Each edit gets the next number of a counter, which orders edits against fetches without a clock
// time. If a fetch starts at 4, the next edit is numbered 5 and counts as made since; an edit
// numbered 4 came before the request and may be replaced by the answer.
void ReceiptSettingsScreenState::markEdited(const QString& cloudKey) { lastEdit_[cloudKey] = ++editClock_; }

bool ReceiptSettingsScreenState::editedSince(const QString& cloudKey, quint64 since) const {
  // A key that was not edited reads as 0, which is not greater than any unsigned start value.
  return lastEdit_.value(cloudKey, 0) > since;
}

QCoro::Task<> ReceiptSettingsScreenState::fetchRemotePrintSettings() {
  QPointer<ReceiptSettingsScreenState> self(this);
  // Taken before the first await, so that an edit made while the token is being read already
  // counts as newer than this fetch.
  const quint64 started = editClock_;
  try {
    auto tokenRead = StorageService::getToken();
    const std::optional<QString> token = co_await std::move(tokenRead);
    // Without a token there is nobody to ask for, and the page stays with its local values.
    if (!self || !token || token->isEmpty()) co_return;
    // The screen's store in "x-brand-id": the answer is that store's copy.
    auto getting = ApiService::getAuth(ApiService::settings(), brandId);
    const ApiResponse response = co_await std::move(getting);
    if (!self || response.statusCode != 200) co_return;
    // A body that is not a JSON object becomes an empty map. It then has no config, and the fetch
    // ends below without changing anything.
    const QVariantMap body = QJsonDocument::fromJson(response.rawBody).toVariant().toMap();
    // Two shapes are accepted: the store nested under "brand", or its id and config at the top
    // level.
    const bool hasBrand = body.contains(QStringLiteral("brand"));
    const QVariantMap brand = body.value(QStringLiteral("brand")).toMap();
    // An answer for another store (the session moved on) is not this page's.
    const QString answeredFor = hasBrand ? read::trimmed(brand.value(QStringLiteral("id")))
                                         : read::trimmed(read::first(body, {"brand_id", "id"}));
    // An answer that names no store at all is accepted; only one that names a different store is
    // dropped.
    if (!answeredFor.isEmpty() && answeredFor != brandId) {
      qCDebug(lcPrinting).noquote() << "[ReceiptSettings] settings answer of another store ignored";
      co_return;
    }
    const QVariant configValue =
        hasBrand ? brand.value(QStringLiteral("config")) : body.value(QStringLiteral("config"));
    if (configValue.typeId() != QMetaType::QVariantMap) co_return;
    QVariantMap config = configValue.toMap();

    // What the user changed since the request left stays as the user set it,
    // on the page and in storage.
    for (auto it = lastEdit_.cbegin(); it != lastEdit_.cend(); ++it)
      if (it.value() > started) config.remove(it.key());
    auto applying = PrinterService::applyRemotePrinterConfig(brandId, config, wifiIpsSavedOnScreen, fontScaleEdited);
    co_await std::move(applying);
    if (!self) co_return;

    // The page takes its values from storage again rather than straight from the answer, so they
    // go through the same row-then-preference order as at the first load.
    auto rereading = DatabaseHelper::instance().getPrinterSettings(brandId);
    const Row row = co_await std::move(rereading);
    if (!self) co_return;
    auto confirmRead = PrinterService::isKitchenPrintConfirmEnabled(brandId);
    const bool confirm = co_await std::move(confirmRead);
    if (!self) co_return;

    PreferenceStore& prefs = PreferenceStore::instance();
    // Asked again after the awaits above, since the user may have changed more settings after the
    // edited keys were removed from the config.
    const auto edited = [&](const QString& key) { return editedSince(key, started); };
    Fallbacks f;
    f.receiptCopies = receiptCopies;
    f.orderCopies = orderCopies;
    f.paperSize = paperSize;
    f.kitchenPaperSize = kitchenPaperSize;
    f.barPaperSize = barPaperSize;
    f.channel = cashierPrintChannel;
    f.feedLines = feedLines;
    f.fontScale = fontScale;
    Stored c = readStored(row, brandId, f, true);
    // Settings edited meanwhile keep the page's value.
    if (edited(kCashierIpKey)) c.cashierIp = cashierIp.trimmed();
    if (edited(kKitchenIpKey)) c.kitchenIp = kitchenIp.trimmed();
    if (edited(kBarIpKey)) c.barIp = barIp.trimmed();
    if (edited("receipt_copies")) c.receiptCopies = receiptCopies;
    if (edited("order_copies")) c.orderCopies = orderCopies;
    if (edited("printer_paper_size")) c.paperSize = paperSize;
    if (edited("kitchen_paper_size")) c.kitchenPaperSize = kitchenPaperSize;
    if (edited("bar_paper_size")) c.barPaperSize = barPaperSize;
    if (edited("printer_feed_lines")) c.feedLines = feedLines;
    const auto flagOr = [&](const char* prefix, const char* key, bool current) {
      if (edited(QString::fromLatin1(key))) return current;
      return prefs.getBool(pk(prefix, brandId)).value_or(current);
    };
    const bool onCheckout = flagOr("auto_print_on_checkout_", "auto_print_on_checkout", autoPrintOnCheckout);
    const bool newOrder = flagOr("auto_print_new_order_", "auto_print_new_order", autoPrintNewOrder);
    const bool kitchenOnCheckout =
        flagOr("auto_print_kitchen_on_checkout_", "auto_print_kitchen_on_checkout", autoPrintKitchenOnCheckout);
    // chooseFontScale also sets fontScaleEdited, so a size picked on the page before this fetch
    // began is kept as well, which the edit counter alone would not ensure.
    const bool keepFontScale = fontScaleEdited || edited("font_scale");

    // Once the user has saved addresses on this page, those stand, and a differing address in
    // storage is no reason to update.
    const bool ipsDiffer = !wifiIpsSavedOnScreen && (cashierIp.trimmed() != c.cashierIp ||
                                                     kitchenIp.trimmed() != c.kitchenIp || barIp.trimmed() != c.barIp);
    // Kept apart from the other differences because these values affect the printed look, and only
    // they call for a new preview.
    const bool lookDiffers = paperSize != c.paperSize || kitchenPaperSize != c.kitchenPaperSize ||
                             bluetoothPaperSize != c.bluetoothPaperSize || barPaperSize != c.barPaperSize ||
                             cashierPrintChannel != c.channel || feedLines != c.feedLines ||
                             (!keepFontScale && fontScale != PrinterService::normalizeFontScale(c.fontScale));
    const bool restDiffers = autoPrintOnCheckout != onCheckout || autoPrintNewOrder != newOrder ||
                             autoPrintKitchenOnCheckout != kitchenOnCheckout || kitchenPrintConfirmSlip != confirm ||
                             receiptCopies != c.receiptCopies || orderCopies != c.orderCopies;
    // With nothing to change, the page gets no signal and the preview is not drawn again.
    if (!ipsDiffer && !lookDiffers && !restDiffers) co_return;

    if (!wifiIpsSavedOnScreen) {
      // Each address: the field, and its saved copy unless the user typed
      // in it meanwhile (then the typed text stays an unsaved edit).
      const auto take = [&](const QString& key, QString& field, QString& saved, const QString& candidate) {
        if (edited(key)) return;
        field = candidate;
        saved = candidate;
      };
      take(kCashierIpKey, cashierIp, savedCashierIp, c.cashierIp);
      take(kKitchenIpKey, kitchenIp, savedKitchenIp, c.kitchenIp);
      take(kBarIpKey, barIp, savedBarIp, c.barIp);
      // A bar address that arrives opens its row. An empty one does not close it, as the user may
      // have just opened the row to type.
      if (!c.barIp.isEmpty()) showBarPrinter = true;
    }
    autoPrintOnCheckout = onCheckout;
    autoPrintNewOrder = newOrder;
    autoPrintKitchenOnCheckout = kitchenOnCheckout;
    kitchenPrintConfirmSlip = confirm;
    paperSize = c.paperSize;
    kitchenPaperSize = c.kitchenPaperSize;
    bluetoothPaperSize = c.bluetoothPaperSize;
    barPaperSize = c.barPaperSize;
    cashierPrintChannel = c.channel;
    feedLines = std::max(c.feedLines, 0);
    receiptCopies = copiesRule(c.receiptCopies);
    orderCopies = copiesRule(c.orderCopies);
    if (!keepFontScale) fontScale = PrinterService::normalizeFontScale(c.fontScale);
    emit changed();
    if (lookDiffers) startDetached(renderPreviewOnly());
  } catch (const std::exception& e) {
    // The page's fields are assigned only after the last await, so a failed request or storage
    // call leaves the page showing what it had.
    qCWarning(lcPrinting).noquote() << "[ReceiptSettings] fetch failed:" << e.what();
  }
}

// Writes the page's values twice, first to the preferences and then to the printer row. Both are
// needed: the loads read the row first, so a row left at 58mm would hide an 80mm stored only as a
// preference.
QCoro::Task<> ReceiptSettingsScreenState::persistPrinterSettings() {
  QPointer<ReceiptSettingsScreenState> self(this);
  PreferenceStore& prefs = PreferenceStore::instance();
  // The address as loaded (row first, then preference), so that saving
  // never wipes one held only in the row.
  const QString mac = bluetoothAddress.value_or(QString()).trimmed();
  const QString cashier = cashierIp.trimmed(), kitchen = kitchenIp.trimmed(), bar = barIp.trimmed();
  const auto put = [&prefs, this](const char* prefix, const QVariant& value) {
    const QString key = pk(prefix, brandId);
    requireWrite(prefs.setValue(key, value), key);
  };
  // The page's preferences are one change: one write, the file synced once.
  PreferenceStore::Batch batch(prefs);
  put("printer_ip_", cashier);
  put("printer_kitchen_ip_", kitchen);
  put("printer_bar_ip_", bar);
  put("receipt_copies_", receiptCopies);
  put("order_copies_", orderCopies);
  put("auto_print_on_checkout_", autoPrintOnCheckout);
  put("auto_print_new_order_", autoPrintNewOrder);
  put("auto_print_kitchen_on_checkout_", autoPrintKitchenOnCheckout);
  auto confirmWrite = PrinterService::saveKitchenPrintConfirmEnabled(brandId, kitchenPrintConfirmSlip);
  co_await std::move(confirmWrite);
  if (!self) co_return;
  put("printer_paper_size_", paperSize);
  put("printer_kitchen_paper_size_", kitchenPaperSize);
  put("printer_bluetooth_paper_size_", bluetoothPaperSize);
  put("printer_bar_paper_size_", barPaperSize);
  put("printer_cashier_channel_", cashierPrintChannel);
  put("printer_feed_lines_", feedLines);
  put("printer_font_scale_", fontScale);
  // An empty address or a missing Windows selection leaves the stored preference alone instead of
  // blanking it.
  if (!mac.isEmpty()) put("printer_mac_", mac);
  if (hasWindowsPrinterSelected()) put("printer_windows_name_", *selectedWindowsPrinter);
  requireWrite(batch.commit(), QStringLiteral("printer settings of ") + brandId);

  // Reached only when the preferences were committed, since requireWrite throws otherwise and the
  // row then keeps its old values.
  DatabaseHelper::PrinterSettingsValues v;
  v.ip = cashier;
  v.kitchenIp = kitchen;
  v.barIp = bar;
  v.mac = mac;
  v.kitchenPaperSize = kitchenPaperSize;
  v.barPaperSize = barPaperSize;
  v.bluetoothPaperSize = bluetoothPaperSize;
  v.cashierPrintChannel = cashierPrintChannel;
  if (hasWindowsPrinterSelected()) v.windowsPrinter = *selectedWindowsPrinter;
  v.copies = receiptCopies;
  v.orderCopies = orderCopies;
  v.paperSize = paperSize;
  v.feedLines = feedLines;
  v.fontScale = fontScale;
  auto saving = DatabaseHelper::instance().savePrinterSettings(brandId, v);
  co_await std::move(saving);
}

// A key passed to markEdited must be spelt as it is here, because the fetch removes edited
// settings from the backend's config by that name. The Bluetooth address and the Windows queue are
// not among the entries, so they stay on this device.
QList<QPair<QString, QVariant>> ReceiptSettingsScreenState::cloudPayloadEntries() const {
  return {
      {QStringLiteral("printer_ip"), cashierIp.trimmed()},
      {QStringLiteral("kitchen_printer_ip"), kitchenIp.trimmed()},
      {QStringLiteral("bar_printer_ip"), barIp.trimmed()},
      {QStringLiteral("printer_paper_size"), paperSize},
      {QStringLiteral("kitchen_paper_size"), kitchenPaperSize},
      {QStringLiteral("bluetooth_paper_size"), bluetoothPaperSize},
      {QStringLiteral("bar_paper_size"), barPaperSize},
      {QStringLiteral("cashier_print_channel"), cashierPrintChannel},
      {QStringLiteral("printer_feed_lines"), feedLines},
      {QStringLiteral("font_scale"), fontScale},
      {QStringLiteral("receipt_copies"), receiptCopies},
      {QStringLiteral("order_copies"), orderCopies},
      {QStringLiteral("auto_print_new_order"), autoPrintNewOrder},
      {QStringLiteral("auto_print_on_checkout"), autoPrintOnCheckout},
      {QStringLiteral("auto_print_kitchen_on_checkout"), autoPrintKitchenOnCheckout},
      {QStringLiteral("kitchen_print_confirm_slip"), kitchenPrintConfirmSlip},
  };
}

QCoro::Task<bool> ReceiptSettingsScreenState::syncPrintSettingsToCloud() {
  QPointer<ReceiptSettingsScreenState> self(this);
  // Sent once the backend's copy is merged in: a change made while the fetch
  // is on its way must not push this device's older values over the store's.
  auto fetched = waitForFetch();
  co_await std::move(fetched);
  if (!self) co_return false;
  QVariantMap payload;
  for (const auto& [key, value] : cloudPayloadEntries()) payload.insert(key, value);
  // Copied into the coroutine, because the page and its brandId may be destroyed while the request
  // is running.
  const QString brand = brandId;
  auto syncing = ApiService::syncPrinterConfigToCloud(brand, payload);
  co_return co_await std::move(syncing);
}

QCoro::Task<> ReceiptSettingsScreenState::saveSettings() {
  savedCashierIp = cashierIp.trimmed();
  savedKitchenIp = kitchenIp.trimmed();
  savedBarIp = barIp.trimmed();
  auto storing = storeAndToast(kPrintersSavedToast);
  co_await std::move(storing);
}

QCoro::Task<> ReceiptSettingsScreenState::saveWifiIpAndSync(QString roleLabel) {
  QPointer<ReceiptSettingsScreenState> self(this);
  // Set before the first await, so that a fetch still on its way leaves all three addresses on the
  // page alone. The sync below waits for that fetch, so the flag has to be up by then.
  wifiIpsSavedOnScreen = true;
  savedCashierIp = cashierIp.trimmed();
  savedKitchenIp = kitchenIp.trimmed();
  savedBarIp = barIp.trimmed();
  auto storing = persistPrinterSettings();
  co_await std::move(storing);
  if (!self) co_return;
  auto syncing = syncPrintSettingsToCloud();
  const bool synced = co_await std::move(syncing);
  if (!self) co_return;
  emit changed();
  // Both wordings are a success, since the local save is done by now. A false result only means
  // that the backend did not take the change, and the text then says it was saved on this device.
  showSnackBar(synced ? QStringLiteral("บันทึก IP ") + roleLabel + QStringLiteral(" และซิงค์ทุกเครื่องแล้ว")
                      : QStringLiteral("บันทึก IP ") + roleLabel + QStringLiteral(" ลงเครื่องแล้ว (ใช้งานแบบออฟไลน์ได้)"),
               ToastKind::Success);
}

bool ReceiptSettingsScreenState::hasUnsavedChanges() const {
  // Both sides are trimmed, so an added space at the end of an address is not an unsaved change.
  return cashierIp.trimmed() != savedCashierIp || kitchenIp.trimmed() != savedKitchenIp ||
         barIp.trimmed() != savedBarIp;
}

void ReceiptSettingsScreenState::revertUnsavedControllers() {
  cashierIp = savedCashierIp;
  kitchenIp = savedKitchenIp;
  barIp = savedBarIp;
  emit changed();
}

QString ReceiptSettingsScreenState::currentPreviewPaperSize() const {
  // A chosen printer target decides before the slip type. With the target at "auto", a kitchen
  // slip gets the kitchen paper and any other slip the front paper.
  if (previewPrinterTarget == QLatin1String("wifi_cashier")) return paperSize;
  if (previewPrinterTarget == QLatin1String("kitchen")) return kitchenPaperSize;
  if (previewPrinterTarget == QLatin1String("bar")) return barPaperSize;
  return previewSlipType == QLatin1String("kitchen") ? kitchenPaperSize : paperSize;
}

void ReceiptSettingsScreenState::showSnackBar(const QString& message, ToastKind kind) { emit toast(message, kind); }

// ------------------------------------------------------------ page edits

QString ReceiptSettingsScreenState::roleWord(Role role) {
  // The switches over Role have no default branch, so the compiler can warn when a new role is not
  // handled. The cashier leaves the switch and takes the return below it.
  switch (role) {
    case Role::kitchen: return QStringLiteral("ห้องครัว");
    case Role::bar: return QStringLiteral("บาร์น้ำ");
    case Role::cashier: break;
  }
  return QStringLiteral("หน้าร้าน");
}

QString ReceiptSettingsScreenState::previewTarget(Role role) {
  switch (role) {
    case Role::kitchen: return QStringLiteral("kitchen");
    case Role::bar: return QStringLiteral("bar");
    case Role::cashier: break;
  }
  return QStringLiteral("wifi_cashier");
}

// Returns a reference to the field itself, so that choosePaperSize can assign through it.
QString& ReceiptSettingsScreenState::paperSizeOf(Role role) {
  switch (role) {
    case Role::kitchen: return kitchenPaperSize;
    case Role::bar: return barPaperSize;
    case Role::cashier: break;
  }
  return paperSize;
}

QString ReceiptSettingsScreenState::ipText(Role role) const {
  switch (role) {
    case Role::kitchen: return kitchenIp;
    case Role::bar: return barIp;
    case Role::cashier: break;
  }
  return cashierIp;
}

void ReceiptSettingsScreenState::setIpText(Role role, const QString& text) {
  QString& field = role == Role::kitchen ? kitchenIp : role == Role::bar ? barIp : cashierIp;
  // Equal text is not an edit. Without this test, setting a field to the text it already holds
  // would mark it as edited and keep the fetch from updating it.
  if (field == text) return;
  field = text;
  markEdited(role == Role::kitchen ? kKitchenIpKey : role == Role::bar ? kBarIpKey : kCashierIpKey);
  emit changed();
}

void ReceiptSettingsScreenState::showBarRow() {
  showBarPrinter = true;
  emit changed();
}

QCoro::Task<> ReceiptSettingsScreenState::clearBarRow() {
  barIp.clear();
  // Marked before the save, so that a fetch that has not applied its answer yet drops the
  // backend's bar address instead of bringing the cleared one back.
  markEdited(kBarIpKey);
  showBarPrinter = false;
  emit changed();
  // The save runs detached, so the task returned here is finished at once and says nothing about
  // whether the save succeeded.
  startDetached(saveWifiIpAndSync(roleWord(Role::bar)));
  co_return;
}

void ReceiptSettingsScreenState::selectConnection(int mode) {
  connectionMode = mode == 1 ? 1 : 0;
  // Back to "auto", so the preview does not stay on a printer picked under the previous connection
  // mode.
  previewPrinterTarget = QStringLiteral("auto");
  emit changed();
  startDetached(renderPreviewOnly());
}

QCoro::Task<> ReceiptSettingsScreenState::storeAndToast(QString message) {
  QPointer<ReceiptSettingsScreenState> self(this);
  // A failing local write ends here: no sync and no toast.
  auto storing = persistPrinterSettings();
  co_await std::move(storing);
  if (!self) co_return;
  // The sync runs on its own, so the toast appears after the local save without waiting for the
  // network, and its result is not reported. The pointer is passed as a parameter because the
  // temporary lambda is gone at the first suspension.
  startDetached([](QPointer<ReceiptSettingsScreenState> s) -> QCoro::Task<> {
    if (!s) co_return;
    auto syncing = s->syncPrintSettingsToCloud();
    co_await std::move(syncing);
  }(self));
  emit changed();
  showSnackBar(message, ToastKind::Success);
}

QCoro::Task<> ReceiptSettingsScreenState::choosePaperSize(Role role, QString size) {
  paperSizeOf(role) = size;
  // Must come before applied starts the preview, so that the preview shows the role whose paper
  // was just changed.
  previewPrinterTarget = previewTarget(role);
  const QString key = role == Role::kitchen ? QStringLiteral("kitchen_paper_size")
                      : role == Role::bar   ? QStringLiteral("bar_paper_size")
                                            : QStringLiteral("printer_paper_size");
  const QString message =
      role == Role::kitchen ? QStringLiteral("บันทึกขนาดกระดาษห้องครัว (") + size + QStringLiteral(") เรียบร้อย")
      : role == Role::bar   ? QStringLiteral("บันทึกขนาดกระดาษบาร์น้ำ (") + size + QStringLiteral(") เรียบร้อย")
                            : QStringLiteral("บันทึกขนาดกระดาษ Wi-Fi หน้าร้าน (") + size + QStringLiteral(") เรียบร้อย");
  auto storing = applied(key, true, message);
  co_await std::move(storing);
}

QCoro::Task<> ReceiptSettingsScreenState::chooseWindowsPrinter(QString name) {
  selectedWindowsPrinter = name;
  emit changed();
  // An empty name only clears the selection on the page. Nothing is stored, and the queue saved
  // earlier stays in the preferences.
  if (name.isEmpty()) co_return;
  auto storing = storeAndToast(QStringLiteral("บันทึกเครื่องพิมพ์ Windows (") + name + QStringLiteral(") เรียบร้อย"));
  co_await std::move(storing);
}

QCoro::Task<> ReceiptSettingsScreenState::applied(QString cloudKey, bool changesLook, QString message) {
  // The caller must have set the field already, as the signal, the preview and the save below all
  // read it. The edit is marked before anything is awaited, so that a running fetch keeps the new
  // value.
  markEdited(cloudKey);
  emit changed();
  if (changesLook) startDetached(renderPreviewOnly());
  auto storing = storeAndToast(message);
  co_await std::move(storing);
}

QCoro::Task<> ReceiptSettingsScreenState::chooseReceiptCopies(int count) {
  // This function is no coroutine itself but hands on the task from applied, so for an unchanged
  // count it has to return a task that is already finished. Nothing is written and no toast
  // appears.
  if (count == receiptCopies) return []() -> QCoro::Task<> { co_return; }();
  receiptCopies = count;
  return applied(QStringLiteral("receipt_copies"), false,
                 QStringLiteral("บันทึกจำนวนพิมพ์ใบเสร็จ (%1 ใบ) เรียบร้อย").arg(count));
}

QCoro::Task<> ReceiptSettingsScreenState::chooseOrderCopies(int count) {
  if (count == orderCopies) return []() -> QCoro::Task<> { co_return; }();
  orderCopies = count;
  return applied(QStringLiteral("order_copies"), false, QStringLiteral("บันทึกจำนวนพิมพ์ใบครัว (%1 ใบ) เรียบร้อย").arg(count));
}

QCoro::Task<> ReceiptSettingsScreenState::setAutoPrintOnCheckout(bool on) {
  // The switches do not test for an unchanged value as the number choosers do, so setting the same
  // state again saves, syncs and shows the toast once more.
  autoPrintOnCheckout = on;
  return applied(QStringLiteral("auto_print_on_checkout"), false,
                 on ? QStringLiteral("เปิดพิมพ์ใบเสร็จอัตโนมัติเมื่อคิดเงิน") : QStringLiteral("ปิดพิมพ์ใบเสร็จอัตโนมัติเมื่อคิดเงิน"));
}

QCoro::Task<> ReceiptSettingsScreenState::setAutoPrintKitchenOnCheckout(bool on) {
  autoPrintKitchenOnCheckout = on;
  return applied(QStringLiteral("auto_print_kitchen_on_checkout"), false,
                 on ? QStringLiteral("เปิดส่งใบครัวอัตโนมัติเมื่อคิดเงิน") : QStringLiteral("ปิดส่งใบครัวอัตโนมัติเมื่อคิดเงิน"));
}

QCoro::Task<> ReceiptSettingsScreenState::setAutoPrintNewOrder(bool on) {
  autoPrintNewOrder = on;
  return applied(QStringLiteral("auto_print_new_order"), false,
                 on ? kAutoPrintOnToast : QStringLiteral("ปิดพิมพ์เมื่อมีออเดอร์เข้า"));
}

QCoro::Task<> ReceiptSettingsScreenState::chooseFontScale(int percent) {
  if (percent == fontScale) return []() -> QCoro::Task<> { co_return; }();
  fontScale = percent;
  // Keeps the chosen size against the answer of a fetch, including one that starts after this
  // edit.
  fontScaleEdited = true;
  // Only %1 is replaced and the percent sign behind it stays, so 110 is shown as (110%).
  return applied(QStringLiteral("font_scale"), true, QStringLiteral("บันทึกขนาดตัวอักษร (%1%) เรียบร้อย").arg(percent));
}

QCoro::Task<> ReceiptSettingsScreenState::chooseFeedLines(int lines) {
  if (lines == feedLines) return []() -> QCoro::Task<> { co_return; }();
  feedLines = lines;
  // The feed lines count as part of the look, so the preview is drawn again, unlike for the
  // copies.
  return applied(QStringLiteral("printer_feed_lines"), true,
                 QStringLiteral("บันทึกตัวเว้นท้าย (%1 บรรทัด) เรียบร้อย").arg(lines));
}

}  // namespace qv
