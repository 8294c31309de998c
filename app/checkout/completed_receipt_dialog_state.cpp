/*
 * Drives the finished-receipt dialog from a slip record shared with its caller. initState reads
 * the slip's own values, then a background chain fills the gaps from stored settings, waits for
 * the first frame and renders the preview strips. Changes reach the widget through one changed
 * signal, sent only while the dialog is mounted. A pull past the threshold plays the eject tween
 * and then prints. initState must run before any gesture, because it creates the tweens the
 * gesture drives. Coroutines test a QPointer after a wait before they touch the object again, as
 * the dialog may have gone.
 */
#include "checkout/completed_receipt_dialog_state.h"

#include <QCoreApplication>
#include <QDebug>
#include <QEasingCurve>
#include <QEvent>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>

#include "checkout/checkout_log.h"
#include "checkout/receipt_font_scale.h"
#include "core/clock.h"
#include "core/start_detached.h"
#include "core/value_reader.h"
#include "account/profile_cache_service.h"
#include "data/database_helper.h"
#include "net/api_service.h"
#include "net/store_request.h"
#include "printing/printer_service.h"
#include "session/preference_store.h"
#include "session/storage_service.h"
#include "settings/brand_settings_store.h"
#include "ui/tween.h"

#include <qcoro/qcorosignal.h>

namespace qv {

namespace {

// A function-local static is built on first use, so the hook can be set at any point of start-up.
// It is shared by every dialog.
CompletedReceiptDialogState::HapticHook& hapticHook() {
  static CompletedReceiptDialogState::HapticHook hook;
  return hook;
}

// An absent value becomes an empty string, so the comparisons with literals below simply fail for
// it.
QString lowerText(const QVariant& v) { return read::absent(v) ? QString() : read::text(v).toLower(); }

// "name" text of a map: the first key when present, else the second.
QString nameFrom(const QVariantMap& m, const char* first, const char* second) {
  // The second key stands in only for an absent first value. A first value that trims to nothing
  // is returned empty, without a second try.
  const QVariant a = m.value(QLatin1String(first));
  if (!read::absent(a)) return read::text(a).trimmed();
  const QVariant b = m.value(QLatin1String(second));
  return read::absent(b) ? QString() : read::text(b).trimmed();
}

// Wakes its waker once its event has gone round the queue at the lowest
// priority a given number of times: events of one priority come in the
// order they were posted, and a window's frame (its update request) is
// posted at that priority, so the frame queued by what ran before is
// delivered first. Two rounds: after what was posted in the same turn too.
class LowPriorityRounds : public QObject {
 public:
  // Posts the first round itself and has no parent: the object owns itself until its last round.
  LowPriorityRounds(int rounds, detail::Waker* waker) : rounds_(rounds), waker_(waker) { post(); }

 protected:
  bool event(QEvent* e) override {
    // Other events must reach the base class. The deferred delete posted below is one of them, and
    // swallowing it would keep the object alive.
    if (e->type() != roundType()) return QObject::event(e);
    // With rounds = 2 the first delivery leaves 1 and posts again; the second leaves 0 and wakes
    // the waker.
    if (--rounds_ > 0) {
      post();
    } else {
      // The QPointer is null if the waker was destroyed in the meantime, and then nothing is
      // emitted.
      if (waker_) emit waker_->fired();
      deleteLater();
    }
    return true;
  }

 private:
  static QEvent::Type roundType() {
    // Registered once and kept, so all instances post and recognise the same event number.
    static const auto type = QEvent::Type(QEvent::registerEventType());
    return type;
  }
  void post() { QCoreApplication::postEvent(this, new QEvent(roundType()), Qt::LowEventPriority); }
  int rounds_;
  QPointer<detail::Waker> waker_;
};

// Resumes after the frames the windows have queued so far.
QCoro::Task<> afterQueuedFrames() {
  // Deleted later: the coroutine resumes inside its signal.
  auto* waker = new detail::Waker;
  // The first event is only posted here, so fired cannot come before the await below has connected
  // to it.
  new LowPriorityRounds(2, waker);
  co_await qCoro(waker, &detail::Waker::fired);
  waker->deleteLater();
}

}  // namespace

// Setting an empty hook switches the haptics off, since haptic() tests the hook before calling it.
void CompletedReceiptDialogState::setHapticHook(HapticHook hook) { hapticHook() = std::move(hook); }

CompletedReceiptDialogState::CompletedReceiptDialogState(ReceiptRequest request, QObject* parent)
    : QObject(parent), request_(std::move(request)) {
  // The slip accessors dereference this pointer unchecked, so a missing record is replaced by an
  // empty map. The record is shared: what slipData() writes is seen by the caller too.
  if (!request_.slip) request_.slip = std::make_shared<QVariantMap>();
}

// dispose() returns at once on a second call, so it does not matter whether the widget has already
// called it.
CompletedReceiptDialogState::~CompletedReceiptDialogState() { dispose(); }

void CompletedReceiptDialogState::rebuild() {
  // Once the dialog is closed or disposed, fields may still change but no signal goes out.
  if (mounted()) emit changed();
}

void CompletedReceiptDialogState::haptic(Haptic kind) {
  if (const auto& hook = hapticHook()) hook(kind);
}

// ------------------------------------------------------------------ opening

void CompletedReceiptDialogState::initState() {
  // Both tweens run linearly. The easing is applied when progress is read, so one eject progress
  // can feed two curves, ejectSlide and ejectFade.
  ejectController = new ui::Tween(kEjectMs, QEasingCurve::Linear, this);
  arrowController = new ui::Tween(kArrowCycleMs, QEasingCurve::Linear, this);
  connect(ejectController, &ui::Tween::valueChanged, this, &CompletedReceiptDialogState::rebuild);
  connect(arrowController, &ui::Tween::valueChanged, this, &CompletedReceiptDialogState::rebuild);
  connect(arrowController, &ui::Tween::finished, this, &CompletedReceiptDialogState::onArrowCycleFinished);
  const QVariantMap& slip = slipData();
  // Anything other than 80mm, a missing size included, starts as 58mm. loadPreferences looks for a
  // stored size only when the slip names none.
  paperSize =
      lowerText(slip.value("paper_size")) == QLatin1String("80mm") ? QStringLiteral("80mm") : QStringLiteral("58mm");
  cashierName = resolveCashierName(slip);
  effectiveBrandId = read::absent(slip.value("brand_id")) ? QString() : read::text(slip.value("brand_id")).trimmed();
  bool ok = false;
  // Text that is not a whole number leaves the default of 100 in place.
  const int scale = read::text(slip.value("font_scale")).trimmed().toInt(&ok);
  if (ok) fontScalePercent = PrinterService::normalizeFontScale(scale);
  // Not awaited: the dialog opens with the values read above and is rebuilt as the stored ones
  // arrive.
  startDetached(loadPreferences());
}

void CompletedReceiptDialogState::dispose() {
  if (disposed_) return;
  // Set before the clean-up, so that a signal raised by stopping a tween finds mounted() false and
  // causes no rebuild.
  disposed_ = true;
  previewStrips.clear();
  if (arrowRestartTimer) {
    arrowRestartTimer->stop();
    delete arrowRestartTimer;
    arrowRestartTimer = nullptr;
  }
  if (arrowController) arrowController->stop();
  if (ejectController) ejectController->stop();
}

// ------------------------------------------------------------------ slip kinds

bool CompletedReceiptDialogState::isKitchenTicket() const {
  // Either spelling of the flag, or the receipt type alone, is enough to make it a kitchen ticket.
  const QVariantMap& s = *request_.slip;
  return read::isTrue(s.value("is_kitchen_ticket")) || read::isTrue(s.value("isKitchenTicket")) ||
         lowerText(s.value("receipt_type")) == QLatin1String("kitchen");
}

bool CompletedReceiptDialogState::isCancelled() const {
  const QVariantMap& s = *request_.slip;
  if (read::isTrue(s.value("is_cancelled")) || read::isTrue(s.value("isCancelled"))) return true;
  // The status is compared in lower case and the payment method in upper case, against different
  // lists: "Voided" counts as a status but not as a method.
  const QString status = lowerText(s.value("status"));
  if (status == QLatin1String("cancelled") || status == QLatin1String("void") || status == QLatin1String("voided"))
    return true;
  const QString method =
      read::absent(s.value("payment_method")) ? QString() : read::text(s.value("payment_method")).toUpper();
  return method == QLatin1String("CANCELLED") || method == QLatin1String("VOID");
}

bool CompletedReceiptDialogState::isPaymentRequest() const {
  return lowerText(request_.slip->value("receipt_type")) == QLatin1String("payment_request");
}

int CompletedReceiptDialogState::splitPeopleOf(const QVariantMap& slip) {
  // Accepts the count as any usual number type or as text: 3.9 gives 3, " 4 " gives 4, and "abc"
  // gives 1. Zero and negative counts pass through unchanged; isSplit() asks for more than one, so
  // they count as not split.
  QVariant v = slip.value("split_people");
  if (read::absent(v)) v = slip.value("splitPeople");
  if (read::absent(v)) return 1;
  switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong: return int(v.toLongLong());
    case QMetaType::Double:
    // Converting NaN or infinity to int is undefined in C++, so both give 1.
    case QMetaType::Float: return std::isfinite(v.toDouble()) ? int(std::trunc(v.toDouble())) : 1;
    case QMetaType::QString: {
      bool ok = false;
      const int n = v.toString().trimmed().toInt(&ok);
      return ok ? n : 1;
    }
    default: return 1;
  }
}

int CompletedReceiptDialogState::splitPeople() const { return splitPeopleOf(*request_.slip); }

QString CompletedReceiptDialogState::resolveCashierName(const QVariantMap& slip) {
  // A given name wins unless it is "system" in any case. Then the nested cashier map is tried, and
  // without a name there "system" is returned as it stands, which loadPreferences later takes as a
  // reason to read the profile.
  const QString given = nameFrom(slip, "cashier_name", "cashierName");
  if (!given.isEmpty() && given.toLower() != QLatin1String("system")) return given;
  const QVariant cashier = slip.value("cashier");
  if (cashier.typeId() == QMetaType::QVariantMap) {
    const QString full = nameFrom(cashier.toMap(), "full_name", "name");
    if (!full.isEmpty()) return full;
  }
  return given.isEmpty() ? kDefaultCashierName : given;
}

// ------------------------------------------------------------------ texts

QString CompletedReceiptDialogState::titleText() const {
  // The order decides mixed slips: a cancelled kitchen ticket is titled as a kitchen ticket.
  // printLabel tests in the same order, whereas badgeTexts adds a badge for each kind that
  // applies.
  if (isKitchenTicket()) return QStringLiteral("ใบสั่งอาหารห้องครัว (ใบครัว)");
  if (isCancelled()) return QStringLiteral("ใบเสร็จยกเลิก");
  if (isPaymentRequest()) return QStringLiteral("ใบแจ้งยอดชำระ PromptPay");
  return kReceiptTitle;
}

QStringList CompletedReceiptDialogState::badgeTexts() const {
  QStringList out;
  if (isKitchenTicket()) out << QStringLiteral("ใบครัว");
  if (isPaymentRequest()) {
    out << QStringLiteral("พร้อมเพย์");
    if (isSplit()) out << QStringLiteral("หาร %1 คน").arg(splitPeople());
  }
  if (isCancelled()) out << QStringLiteral("ยกเลิก");
  return out;
}

QString CompletedReceiptDialogState::captionText() const {
  // Cancelled receipts have no caption of their own and fall through to the general one.
  if (isKitchenTicket()) return QStringLiteral("ตัวอย่างใบครัวจริง (%1)").arg(paperSize);
  if (isPaymentRequest()) {
    if (isSplit()) return QStringLiteral("ตัวอย่างใบพร้อมเพย์หาร %1 คน (%2)").arg(splitPeople()).arg(paperSize);
    return QStringLiteral("ตัวอย่างใบพร้อมเพย์จริง (%1)").arg(paperSize);
  }
  return QStringLiteral("ตัวอย่างจริง (%1)").arg(paperSize);
}

QString CompletedReceiptDialogState::printLabel() const {
  // The busy text comes before every slip kind, so a running print shows the same label
  // everywhere.
  if (printBusy) return QStringLiteral("กำลังพิมพ์...");
  if (isKitchenTicket()) return QStringLiteral("พิมพ์ใบครัว (%1)").arg(paperSize);
  if (isCancelled()) return QStringLiteral("พิมพ์ยกเลิก (%1)").arg(paperSize);
  if (isPaymentRequest()) {
    if (isSplit()) return QStringLiteral("พิมพ์ใบพร้อมเพย์ (หาร %1 คน)").arg(splitPeople());
    return QStringLiteral("พิมพ์ใบพร้อมเพย์ (%1)").arg(paperSize);
  }
  return QStringLiteral("พิมพ์ (%1)").arg(paperSize);
}

// ------------------------------------------------------------------ preferences and preview

QCoro::Task<> CompletedReceiptDialogState::loadPreferences() {
  QPointer<CompletedReceiptDialogState> self(this);
  // Joins "the object still exists" with "the dialog is still open". It has to be asked again
  // after a wait before members are touched.
  const auto open = [&self] { return self && self->mounted(); };
  try {
    QString shop = effectiveBrandId;
    // The stored store id is read only when the slip names none; a failed read counts as no store,
    // and the remaining steps go on with an empty id.
    if (shop.isEmpty()) {
      try {
        auto reading = StorageService::getBrandId();
        shop = (co_await std::move(reading)).trimmed();
      } catch (...) {
        shop.clear();
      }
    }
    if (!open()) co_return;
    if (!shop.isEmpty() && shop != effectiveBrandId) {
      effectiveBrandId = shop;
      rebuild();
    }
    std::optional<int> scale;
    try {
      auto loading = ReceiptFontScale::loadSavedFontScale(shop);
      scale = co_await std::move(loading);
    } catch (...) {
      // The preference is the fallback when the saved scale cannot be loaded. It is normalised
      // here, whereas a loaded scale is taken as it comes.
      const QVariant pref = PreferenceStore::instance().value(ReceiptFontScale::preferenceKey(shop));
      if (const auto v = read::integer(pref)) scale = PrinterService::normalizeFontScale(int(*v));
    }
    if (!open()) co_return;
    // A stored scale replaces the one that initState took from the slip.
    if (scale) {
      fontScalePercent = *scale;
      rebuild();
    }
    const QVariant given = slipData().value("paper_size");
    // A size named by the slip is never replaced by a stored one, and without a store there are no
    // keys to look under.
    if (read::absent(given) && !shop.isEmpty()) {
      std::optional<QVariantMap> row;
      try {
        auto reading = DatabaseHelper::instance().getPrinterSettings(shop);
        row = co_await std::move(reading);
      } catch (...) {
        row.reset();
      }
      if (!open()) co_return;
      PreferenceStore& prefs = PreferenceStore::instance();
      // The printer row comes first, then the preference of the same store.
      QString front = row ? read::trimmed(row->value("paper_size")) : QString();
      if (front.isEmpty()) front = prefs.getString(QStringLiteral("printer_paper_size_") + shop).value_or(QString());
      QString result = front;
      // Kitchen tickets try the kitchen column, then the kitchen preference, then the front size.
      // With a front size of 80mm, an empty kitchen column and no kitchen preference the result is
      // 80mm; a kitchen column of 58mm gives 58mm.
      if (isKitchenTicket()) {
        const QString kitchen = row ? read::trimmed(row->value("kitchen_paper_size")) : QString();
        const QString kitchenKey = QStringLiteral("printer_kitchen_paper_size_") + shop;
        if (!kitchen.isEmpty())
          result = kitchen;
        else if (prefs.contains(kitchenKey))
          result = prefs.getString(kitchenKey).value_or(QString());
      }
      // Any other text, including an empty result, leaves paperSize as it was.
      if (result == QLatin1String("58mm") || result == QLatin1String("80mm")) paperSize = result;
    }
    // The profile is consulted only while the name is still a placeholder, so a real name from the
    // slip is not overwritten.
    if (cashierName == kDefaultCashierName || cashierName.toLower() == QLatin1String("system")) {
      auto loading = ProfileCacheService::load(shop);
      const std::optional<QVariantMap> profile = co_await std::move(loading);
      if (!open()) co_return;
      if (profile) {
        const QString name = nameFrom(*profile, "full_name", "name");
        if (!name.isEmpty()) cashierName = name;
      }
    }
  } catch (const std::exception& e) {
    qCWarning(lcCheckout).noquote() << "[Receipt] preferences not read:" << exceptionText(e);
  } catch (...) {
    // Not a std::exception: nothing to print, and the defaults stay.
  }
  // An exception from any step above lands here, so whether the dialog is still open has to be
  // checked anew.
  if (!open()) co_return;
  rebuild();
  // The slip's preview is laid out and drawn on this thread: after the
  // dialog's first frame, which shows its "loading" sheet meanwhile.
  auto framed = afterQueuedFrames();
  co_await std::move(framed);
  if (!open()) co_return;
  auto rendering = renderPreview();
  co_await std::move(rendering);
}

QCoro::Task<> CompletedReceiptDialogState::renderPreview() {
  if (!mounted()) co_return;
  // Each render takes a new number, and only the latest may touch the display. If render 1 is
  // still building for 58mm when 80mm is chosen, render 2 raises the number to 2, and the strips
  // of render 1 are dropped even if they arrive last.
  const int ticket = ++previewGeneration;
  previewLoading = true;
  rebuild();
  QPointer<CompletedReceiptDialogState> self(this);
  const auto latest = [&self, ticket] { return self && self->mounted() && self->previewGeneration == ticket; };
  try {
    // Works on a copy, so a preview does not change the caller's record; handlePrint is what
    // writes the chosen paper size there.
    QVariantMap copy = slipData();
    copy.insert("paper_size", paperSize);
    copy.insert("cashier_name", cashierName);
    copy.insert("is_cancelled", isCancelled());
    copy.insert("is_kitchen_ticket", isKitchenTicket());
    copy.insert("font_scale", fontScalePercent);
    QString shop = effectiveBrandId;
    if (shop.isEmpty()) shop = read::text(copy.value("brand_id"));
    auto building = PrinterService::buildReceiptPreviewStrips(copy, shop, fontScalePercent, paperSize);
    QList<QImage> strips = co_await std::move(building);
    if (!latest()) {
      strips.clear();  // a later render owns the display
      co_return;
    }
    // The old strips are kept until changed has gone out, so they are released only after the
    // widget has been told of the new ones.
    QList<QImage> old = std::move(previewStrips);
    previewStrips = std::move(strips);
    previewLoading = false;
    rebuild();
    old.clear();
  } catch (const std::exception& e) {
    qCWarning(lcCheckout).noquote() << "[Receipt] preview not drawn:" << exceptionText(e);
    // An outdated render that fails leaves the loading flag to the newer one. When the latest
    // fails, the strips shown before it stay.
    if (latest()) {
      previewLoading = false;
      rebuild();
    }
  }
}

void CompletedReceiptDialogState::selectPaperSize(const QString& size) {
  // Choosing the current size again would only repeat the same render. The new size stays in the
  // dialog until handlePrint writes it into the slip.
  if (!mounted() || size == paperSize) return;
  if (size != QLatin1String("58mm") && size != QLatin1String("80mm")) return;
  paperSize = size;
  rebuild();
  startDetached(renderPreview());
}

QCoro::Task<> CompletedReceiptDialogState::onSelectFontScale(int value) {
  // Normalised before the comparison, so a raw value that comes out as the current scale saves and
  // draws nothing.
  const int v = PrinterService::normalizeFontScale(value);
  if (!mounted() || v == fontScalePercent) co_return;
  fontScalePercent = v;
  rebuild();
  // Unlike the paper size, the scale goes into the caller's record at once, even if nothing is
  // printed afterwards.
  slipData().insert("font_scale", v);
  // Copied before the wait, because this object may be gone when the cloud sync is started.
  const QString shop = effectiveBrandId;
  QPointer<CompletedReceiptDialogState> self(this);
  try {
    auto saving = ReceiptFontScale::saveSavedFontScale(shop, v);
    co_await std::move(saving);
  } catch (const std::exception& e) {
    // A failed local save is only logged; the cloud sync and the new preview still follow.
    qCWarning(lcCheckout).noquote() << "[Receipt] font scale not saved:" << exceptionText(e);
  }
  // Does not depend on the dialog: the function is static and gets its own values, so closing
  // early does not stop it.
  if (!shop.isEmpty()) startDetached(syncFontScaleToCloud(shop, v));
  if (self && self->mounted()) startDetached(self->renderPreview());
}

QCoro::Task<> CompletedReceiptDialogState::syncFontScaleToCloud(QString shopId, int value) {
  try {
    auto reading = StorageService::getToken();
    const std::optional<QString> token = co_await std::move(reading);
    if (!token || token->isEmpty()) co_return;
    // The store is named: the settings of a user with several stores are
    // kept per store, and a patch without one is refused.
    // No time-out of its own: the transport's general one.
    auto sending = net::send({.method = "POST",
                              .url = ApiService::baseUrl() + QStringLiteral("/settings"),
                              .store = shopId,
                              .token = token,
                              .body = QJsonDocument(QJsonObject{{"font_scale", value}}).toJson(QJsonDocument::Compact),
                              .timeoutMs = 60000});
    const ApiResponse r = co_await std::move(sending);
    if (r.statusCode != 200) co_return;
    // Merged only after a 200, so a refused value is not recorded locally as the store's setting.
    BrandSettingsStore::configPatchMerge(shopId, QVariantMap{{"font_scale", value}});
  } catch (...) {
    qCWarning(lcCheckout).noquote() << "[Receipt] font scale not sent:" << exceptionText(std::current_exception());
  }
}

// ------------------------------------------------------------------ print, cancel, close

QCoro::Task<> CompletedReceiptDialogState::handlePrint() {
  // A second press during a print does nothing, and neither does a press when the caller gave no
  // print hook.
  if (printBusy || !mounted() || !request_.onPrint) co_return;
  printBusy = true;
  rebuild();
  QVariantMap& slip = slipData();
  // The print hook takes no arguments: the choices travel in the shared slip, so they must be
  // there before print() is called.
  slip.insert("paper_size", paperSize);
  slip.insert("cashier_name", cashierName);
  slip.insert("font_scale", fontScalePercent);
  // Copies: the dialog may go while the print runs.
  const auto print = request_.onPrint;
  const auto failed = request_.onHookFailed;
  QPointer<CompletedReceiptDialogState> self(this);
  QString error;
  try {
    // Created inside the try, so a throw from the hook itself and one from its running task are
    // reported alike.
    auto job = print();
    co_await std::move(job);
  } catch (...) {
    error = exceptionText(std::current_exception());
  }
  // Cleared after success and failure alike; otherwise the dialog would refuse every later print.
  if (self && self->mounted()) {
    self->printBusy = false;
    self->rebuild();
  }
  if (!error.isEmpty()) {
    qCWarning(lcCheckout).noquote() << "[Receipt] print failed:" << error;
    if (failed) failed(error);
  }
}

QCoro::Task<> CompletedReceiptDialogState::runCancel(QString reason) {
  if (!request_.onCancelReceipt || cancelBusy || !mounted()) co_return;
  cancelBusy = true;
  rebuild();
  const auto cancel = request_.onCancelReceipt;
  const auto failed = request_.onHookFailed;
  QPointer<CompletedReceiptDialogState> self(this);
  bool cancelled = false;
  QString error;
  try {
    auto job = cancel(reason);
    cancelled = co_await std::move(job);
  } catch (...) {
    error = exceptionText(std::current_exception());
  }
  // With the dialog gone there is nothing to update or close, but the caller still hears of an
  // error through its copied hook.
  if (!self || !self->mounted()) {
    if (!error.isEmpty() && failed) failed(error);
    co_return;
  }
  // Cleared before the result is judged, so after a refusal or an error the cashier can try again.
  self->cancelBusy = false;
  self->rebuild();
  if (!error.isEmpty()) {
    qCWarning(lcCheckout).noquote() << "[Receipt] cancel failed:" << error;
    if (failed) failed(error);
    co_return;
  }
  // A false result without an error leaves the dialog open as it was.
  if (cancelled) self->close();
}

void CompletedReceiptDialogState::close() {
  // Makes a second close do nothing, so onClose runs at most once.
  if (!mounted()) return;
  // Copied because a slot on closeRequested may destroy this object before the hook runs.
  const auto onClose = request_.onClose;
  // Done before closed_ is set, while the rebuild that hides the arrow cue can still reach the
  // widget.
  stopArrowSequence();
  closed_ = true;
  emit closeRequested();
  if (onClose) onClose();
}

// ------------------------------------------------------------------ gesture

double CompletedReceiptDialogState::pullDistanceFor(double raw) {
  if (raw <= 0) return 0;
  if (raw <= kPullThreshold) return raw;
  // Beyond 75 only 35% of the movement counts, and the extra is capped at 45. A raw pull of 100
  // gives 75 + 8.75 = 83.75, and from about 204 on the result stays at 120.
  return kPullThreshold + std::min(std::max((raw - kPullThreshold) * 0.35, 0.0), kPullMax - kPullThreshold);
}

// Reaches 1 at the threshold and stays there while the paper is pulled on towards kPullMax.
double CompletedReceiptDialogState::pullRatio() const { return std::clamp(pullDistance / kPullThreshold, 0.0, 1.0); }

double CompletedReceiptDialogState::shadowLift() const { return ejecting ? 1.0 : pullRatio(); }

double CompletedReceiptDialogState::ejectSlide() const {
  const double t = ejectController ? ejectController->progress() : 0;
  return QEasingCurve(QEasingCurve::InOutCubic).valueForProgress(t);
}

double CompletedReceiptDialogState::ejectFade() const {
  const double t = ejectController ? ejectController->progress() : 0;
  // Opaque for the first 40% of the ejection, then fading slowly at first: at t = 0.7 local is
  // 0.5, its cube is 0.125 and the opacity is 0.875.
  if (t <= 0.4) return 1.0;
  const double local = std::clamp((t - 0.4) / 0.6, 0.0, 1.0);
  return 1.0 - QEasingCurve(QEasingCurve::InCubic).valueForProgress(local);
}

double CompletedReceiptDialogState::arrowPhase() const { return arrowController ? arrowController->progress() : 0; }

double CompletedReceiptDialogState::arrowCueOpacity() const {
  const double t = arrowPhase();
  double o = 1;
  // Fades in over the first 18% of a cycle and out over the last 28%, so t = 0.09 and t = 0.86
  // both give one half.
  if (t < 0.18)
    o = t / 0.18;
  else if (t > 0.72)
    o = (1 - t) / 0.28;
  return std::clamp(o, 0.0, 1.0);
}

QTransform CompletedReceiptDialogState::paperTransform(double paperWidth) const {
  double lift, angle, s;
  if (ejecting) {
    const double v = ejectSlide();
    // Starts from the pull at release, so the slide goes on from where the paper was let go. By
    // the end it is 700 further up, flat and 4% larger.
    lift = pullDistance + 700 * v;
    angle = (1 - v) * -0.1;
    s = 1 + 0.04 * v;
  } else {
    const double r = pullRatio();
    // Half a sine wave: up to 4.5 at mid-cycle and zero at both ends, so consecutive cycles join
    // without a jump.
    const double wobble = arrowCueVisible && pullDistance < kArrowHideAt ? 4.5 * std::sin(M_PI * arrowPhase()) : 0.0;
    lift = pullDistance + wobble;
    angle = -0.07 * r;
    s = 1 + 0.03 * r;
  }
  QTransform t;
  // The call added last acts first on a point: the top centre is moved to the origin, scaled,
  // tilted, lifted and moved back. Another order would turn the paper about its corner.
  t.translate(paperWidth / 2, 0);
  t.translate(0, -lift);
  // The angles above are in radians while rotate() takes degrees: a full pull of -0.07 is about -4
  // degrees.
  t.rotate(angle * 180.0 / M_PI, Qt::XAxis);
  t.scale(s, s);
  t.translate(-paperWidth / 2, 0);
  return t;
}

double CompletedReceiptDialogState::paperOpacity() const { return ejecting ? std::clamp(ejectFade(), 0.0, 1.0) : 1.0; }

void CompletedReceiptDialogState::onDragStart(double globalY) {
  // A pull always means a print, so it cannot begin without a print hook, during a print or during
  // an ejection.
  if (!mounted() || printBusy || ejecting || !canPrint()) return;
  haptic(Haptic::selectionClick);
  pullActive = true;
  dragStartY = globalY;
  pullDistance = 0;
  hapticStep = 0;
  rebuild();
  // Started after pullActive and pullDistance are set, because the cue's condition reads both.
  startArrowSequence();
}

void CompletedReceiptDialogState::onDragUpdate(double globalY) {
  if (!mounted() || !pullActive || ejecting) return;
  // Screen y grows downwards, so start minus current is positive for an upward pull: from 500 to
  // 440 pulls 60.
  const double next = pullDistanceFor(dragStartY - globalY);
  if (next >= kArrowHideAt && arrowCueVisible) stopArrowSequence();
  // Ticks whenever the 16-wide step changes below the threshold, also on the way back: a pull of
  // 20 is step 1, one of 33 is step 2.
  const int step = int(std::floor(next / kHapticStepPx));
  if (step != hapticStep && next < kPullThreshold) {
    hapticStep = step;
    haptic(Haptic::selectionClick);
  }
  // Compares the previous pull with the new one, so it must come before the assignment below.
  // Crossing upwards and crossing back feel different.
  if (pullDistance < kPullThreshold && next >= kPullThreshold)
    haptic(Haptic::mediumImpact);
  else if (pullDistance >= kPullThreshold && next < kPullThreshold)
    haptic(Haptic::lightImpact);
  pullDistance = next;
  rebuild();
}

void CompletedReceiptDialogState::startDetachedDragEnd() { startDetached(onDragEnd()); }

void CompletedReceiptDialogState::snapBack() {
  pullActive = false;
  pullDistance = 0;
  hapticStep = 0;
  rebuild();
}

QCoro::Task<> CompletedReceiptDialogState::onDragEnd() {
  stopArrowSequence();
  if (!mounted() || !pullActive || ejecting) co_return;
  // Letting go at 75 or more prints; anything less snaps the paper back.
  if (pullDistance >= kPullThreshold && !printBusy) {
    auto ejection = triggerPrintEjection();
    co_await std::move(ejection);
    co_return;
  }
  snapBack();
}

void CompletedReceiptDialogState::onDragCancel() {
  stopArrowSequence();
  // A cancelled gesture never prints, however far the paper was pulled.
  if (mounted() && pullActive && !ejecting) snapBack();
}

QCoro::Task<> CompletedReceiptDialogState::triggerPrintEjection() {
  stopArrowSequence();
  // Set before the first wait, so that no new drag can begin until the paper is back. pullDistance
  // is kept for the slide to start from.
  ejecting = true;
  pullActive = false;
  rebuild();
  haptic(Haptic::heavyImpact);
  QPointer<CompletedReceiptDialogState> self(this);
  ejectController->setProgress(0);
  ejectController->start();
  auto sliding = sleepFor(kEjectMs, self.data());
  co_await std::move(sliding);
  if (!self || !self->mounted()) co_return;
  // Not awaited: the paper comes back after the 320 ms pause whether or not the print has
  // finished, and printBusy goes on blocking a new pull.
  startDetached(self->handlePrint());
  auto pausing = sleepFor(kEjectPauseMs, self.data());
  co_await std::move(pausing);
  if (!self || !self->mounted()) co_return;
  self->ejectController->stop();
  self->ejectController->setProgress(0);
  self->ejecting = false;
  self->pullDistance = 0;
  self->hapticStep = 0;
  self->rebuild();
}

bool CompletedReceiptDialogState::arrowConditionHolds() const {
  return mounted() && pullActive && pullDistance < kArrowHideAt;
}

void CompletedReceiptDialogState::startArrowSequence() {
  if (arrowRestartTimer) {
    // A timer left from an earlier hold could otherwise bring the cue back in the middle of this
    // one.
    arrowRestartTimer->stop();
    delete arrowRestartTimer;
    arrowRestartTimer = nullptr;
  }
  arrowController->stop();
  arrowController->setProgress(0);
  arrowCueVisible = true;
  rebuild();
  arrowCycle_ = 0;
  runArrowCycles();
}

void CompletedReceiptDialogState::runArrowCycles() {
  if (!arrowConditionHolds()) {
    stopArrowSequence();
    return;
  }
  arrowCycle_ = 1;
  haptic(Haptic::lightImpact);
  arrowController->setProgress(0);
  arrowController->start();
}

void CompletedReceiptDialogState::onArrowCycleFinished() {
  // Zero means that no cycle is running, so a finished signal arriving then is ignored. 1 and 2
  // name the cycle in progress.
  if (arrowCycle_ == 0) return;
  if (!arrowConditionHolds()) {
    stopArrowSequence();
    return;
  }
  if (arrowCycle_ == 1) {
    arrowCycle_ = 2;
    haptic(Haptic::lightImpact);
    arrowController->setProgress(0);
    arrowController->start();
    return;
  }
  // After two cycles: hidden, and back in 7 s while the paper is still held.
  arrowCycle_ = 0;
  arrowCueVisible = false;
  rebuild();
  arrowRestartTimer = new Timer(this);
  arrowRestartTimer->setSingleShot(true);
  connect(arrowRestartTimer, &Timer::timeout, this, [this] {
    if (!arrowConditionHolds()) return;
    arrowCueVisible = true;
    rebuild();
    runArrowCycles();
  });
  arrowRestartTimer->start(kArrowRestartMs);
}

void CompletedReceiptDialogState::stopArrowSequence() {
  if (arrowRestartTimer) {
    arrowRestartTimer->stop();
    // Deleted later, because this can be reached from the timer's own timeout through
    // runArrowCycles.
    arrowRestartTimer->deleteLater();
    arrowRestartTimer = nullptr;
  }
  arrowCycle_ = 0;
  if (arrowController) {
    arrowController->stop();
    arrowController->setProgress(0);
  }
  // Calls made while the cue is already hidden send no rebuild of their own from here.
  if (arrowCueVisible) {
    arrowCueVisible = false;
    rebuild();
  }
}

}  // namespace qv
