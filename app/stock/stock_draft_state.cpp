/*
 * Takes a product code through lookup, quantity entry, stored draft and numbered request for
 * goods-in and adjustments alike. Searching hands a product to the openEntry hook; saveToDraft or
 * addToDraft then writes it through StockDraftStore, and submitToCloud freezes stored drafts into
 * batches and sends them through StockApi. The tables are the source of truth: drafts and waiting
 * are copies refreshed after writes and announced with changed. These coroutines can outlive the
 * object, so they hold a QPointer and test it after an await before touching members again. The
 * submit loop deliberately uses no member, which lets a confirmed delivery finish after the screen
 * closes.
 */
#include "stock/stock_draft_state.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QSet>
#include <QUuid>

#include "core/app_config.h"
#include "core/start_detached.h"
#include "core/value_reader.h"
#include "ingredients/ingredient_api_service.h"
#include "session/product_sync_service.h"
#include "session/storage_service.h"
#include "stock/stock_api.h"
#include "stock/stock_log.h"
#include "stock/stock_rules.h"

namespace qv::stock {

// imageBase is fixed at construction, while brandId stays empty until start has read it from
// storage.
StockDraftState::StockDraftState(StockKind k, Hooks hooks, QObject* parent)
    : QObject(parent), kind(k), imageBase(AppConfig::imageHostBase()), hooks_(std::move(hooks)) {}

void StockDraftState::toast(Toast t, const QString& message) {
  // Each hook is optional, so an empty std::function is skipped here and at the other call sites;
  // calling one would throw std::bad_function_call.
  if (hooks_.toast) hooks_.toast(t, message);
}

void StockDraftState::start() {
  QPointer<StockDraftState> self(this);
  // The pointer is passed as an argument rather than captured: a coroutine's parameters are copied
  // into its frame, but the captures of this temporary lambda would be gone once it resumed.
  startDetached([](QPointer<StockDraftState> self) -> QCoro::Task<> {
    auto job = StorageService::getBrandId();
    const QString id = co_await std::move(job);
    if (!self) co_return;
    self->brandId = id.trimmed();
    Q_EMIT self->changed();
  }(self));
  // The three jobs run independently, so the drafts can arrive before or after the store id. Each
  // of the first two emits changed for its own result.
  startDetached(loadDrafts());
  startDetached([]() -> QCoro::Task<> {
    auto job = ProductSyncService::syncProductsFromCloud();
    co_await std::move(job);
  }());
}

void StockDraftState::setViewMode(const QString& mode) {
  if (viewMode == mode) return;
  viewMode = mode;
  Q_EMIT changed();
}

// Reads the drafts and then the waiting batch, and assigns both only after the second read, so a
// listener to changed does not see new drafts beside the old batch. If either read throws, both
// members keep their former values.
QCoro::Task<> StockDraftState::loadDrafts() {
  QPointer<StockDraftState> self(this);
  auto job = StockDraftStore::loadDrafts(kind);
  const QList<QVariantMap> rows = co_await std::move(job);
  if (!self) co_return;
  auto batchJob = StockDraftStore::frozenBatch(kind);
  std::optional<StockBatch> batch = co_await std::move(batchJob);
  if (!self) co_return;
  drafts = rows;
  waiting = std::move(batch);
  // Counted before the signal, so a slot that reads loadsFinished already sees this load.
  ++loads_;
  Q_EMIT changed();
}

// Uses no member, so it may run on after the object is gone; the caller checks that once it
// returns. At most one sync is made per search, and a failed sync gives the same empty result as
// an unknown code.
QCoro::Task<std::optional<QVariantMap>> StockDraftState::lookup(QString brand, QString code) {
  auto first = StockDraftStore::findProduct(brand, code);
  std::optional<QVariantMap> found = co_await std::move(first);
  if (found) co_return found;
  // One refresh of the local products, then the same lookup once more.
  auto sync = ProductSyncService::syncProductsFromCloud(brand);
  const bool synced = co_await std::move(sync);
  if (!synced) co_return std::nullopt;
  auto again = StockDraftStore::findProduct(brand, code);
  found = co_await std::move(again);
  co_return found;
}

// Each completed lookup clears the search field. A hit opens the entry and leaves the focus alone;
// a miss or an exception shows a toast and puts the focus back for the next scan. A blank code
// does nothing at all.
QCoro::Task<> StockDraftState::searchProduct(QString given) {
  const QString code = given.trimmed();
  if (code.isEmpty()) co_return;
  QPointer<StockDraftState> self(this);
  try {
    auto b = StorageService::getBrandId();
    const QString stored = co_await std::move(b);
    if (!self) co_return;
    const QString brand = stored.trimmed();
    auto job = lookup(brand, code);
    const std::optional<QVariantMap> product = co_await std::move(job);
    if (!self) co_return;
    if (self->hooks_.clearSearch) self->hooks_.clearSearch();
    if (product) {
      if (self->hooks_.openEntry) self->hooks_.openEntry(*product);
      co_return;
    }
    if (kind == StockKind::Receive) {
      self->toast(Toast::Error, kReceiveNotFound + code);
    } else {
      self->toast(Toast::Warning, kAdjustNotFound + code);
    }
    if (self->hooks_.focusSearch) self->hooks_.focusSearch();
  } catch (const std::exception& e) {
    qCWarning(lcStock) << "product lookup failed:" << e.what();
    if (!self) co_return;
    self->toast(Toast::Error, QString::fromUtf8(e.what()));
    if (self->hooks_.clearSearch) self->hooks_.clearSearch();
    if (self->hooks_.focusSearch) self->hooks_.focusSearch();
  }
}

// The store answers with the rows as they stand after the merge, so no reload is needed. The
// waiting batch is not read again because a merge does not change it.
QCoro::Task<> StockDraftState::saveToDraft(QVariantMap product, qint64 qty) {
  if (qty == 0) co_return;
  QPointer<StockDraftState> self(this);
  auto job = StockDraftStore::saveToDraft(product, qty);
  const QList<QVariantMap> rows = co_await std::move(job);
  if (!self) co_return;
  drafts = rows;
  ++loads_;
  Q_EMIT changed();
}

QCoro::Task<> StockDraftState::removeDraft(QString id) {
  QPointer<StockDraftState> self(this);
  auto job = StockDraftStore::removeDraft(kind, id);
  co_await std::move(job);
  if (!self) co_return;
  // Reloads instead of erasing from the list, since the list may have been replaced during the
  // delete.
  auto reload = loadDrafts();
  co_await std::move(reload);
}

QCoro::Task<> StockDraftState::addToDraft(QVariantMap product, qint64 qty, QString type) {
  if (qty == 0) co_return;
  QPointer<StockDraftState> self(this);
  auto job = StockDraftStore::addToDraft(product, qty, type, pictureName(product));
  co_await std::move(job);
  if (!self) co_return;
  auto reload = loadDrafts();
  co_await std::move(reload);
  if (!self) co_return;
  // Last on purpose: the review opens with the new line already loaded.
  self->setViewMode(QStringLiteral("review"));
}

QCoro::Task<> StockDraftState::removeDraftAt(int position) {
  if (position < 0 || position >= drafts.size()) co_return;
  // The id is copied before any await, because the position may point at another row once drafts
  // is reloaded.
  const QString id = read::text(drafts[position].value("id"));
  if (id.isEmpty()) {
    // With no id there is no key to delete by, so just the list in memory loses the row.
    drafts.removeAt(position);
    Q_EMIT changed();
    co_return;
  }
  auto job = removeDraft(id);
  co_await std::move(job);
}

QString StockDraftState::getImageUrl(const QVariantMap& row) const {
  return pictureUrl(imageBase, brandId, pictureName(row));
}

// Static and fed entirely by its arguments, because freeze calls it on the database's thread,
// where the members must not be touched. The two requests differ in field names (brand_id and
// ref_no against brandId and refNo), and an adjustment line also carries its type.
QByteArray StockDraftState::requestBody(StockKind kind, const QList<QVariantMap>& rows, const QString& brand,
                                        const QString& reference, qint64 nowMs) {
  QJsonArray items;
  for (const QVariantMap& d : rows) {
    const qint64 q = wholeCount(d.value("qty"));
    if (kind == StockKind::Receive) {
      items.append(QJsonObject{{"product_id", read::text(d.value("product_id"))}, {"qty", q}});
    } else {
      // A row whose product_id is absent is sent under its own id.
      const QString pid =
          read::absent(d.value("product_id")) ? read::text(d.value("id")) : read::text(d.value("product_id"));
      items.append(QJsonObject{{"product_id", pid}, {"qty", q}, {"type", read::text(d.value("type"))}});
    }
  }
  if (kind == StockKind::Receive)
    return ingredients::bodyJson({{QStringLiteral("brand_id"), brand},
                                  {QStringLiteral("ref_no"), reference.trimmed()},
                                  {QStringLiteral("note"), kReceiveNote},
                                  {QStringLiteral("items"), items}});
  return ingredients::bodyJson({{QStringLiteral("brandId"), brand},
                                {QStringLiteral("refNo"), adjustRefNo(reference, nowMs)},
                                {QStringLiteral("note"), kAdjustNote},
                                {QStringLiteral("items"), items}});
}

// Confirms the drafts: sign in, then freeze, send and settle one batch at a time until nothing of
// this confirm is left or a batch fails. Failures, thrown or answered, meet at the end, where the
// drafts are reloaded and the text is shown.
QCoro::Task<> StockDraftState::submitToCloud(QString reference) {
  if (isSubmitting) co_return;
  QPointer<StockDraftState> self(this);
  const StockKind k = kind;
  // Read from the table rather than from the waiting member, which may not be loaded yet or may be
  // out of date.
  auto waitingJob = StockDraftStore::frozenBatch(k);
  const std::optional<StockBatch> waitingNow = co_await std::move(waitingJob);
  if (!self) co_return;
  if (!waitingNow && drafts.isEmpty()) co_return;
  isSubmitting = true;
  Q_EMIT changed();
  // Ends the submit on every path where the object still lives. It must run on each of them, or
  // isSubmitting stays true and later confirms return at once.
  const auto finish = [self] {
    if (!self) return;
    self->isSubmitting = false;
    ++self->submits_;
    Q_EMIT self->changed();
  };
  QString failure;
  int bookedLines = 0;
  try {
    auto signInJob = StockApi::signIn();
    const StockApi::SignIn in = co_await std::move(signInJob);
    const QString brand = in.brand;
    // Checked before anything is frozen, so a missing sign-in leaves no new batch behind. These
    // throws land in the catch below and become the toast.
    if (k == StockKind::Receive && (brand.isEmpty() || in.token.isEmpty()))
      throw std::runtime_error(kReceiveNoAuth.toStdString());
    if (k == StockKind::Adjust && in.token.isEmpty()) throw std::runtime_error(kAdjustNoToken.toStdString());
    if (k == StockKind::Adjust && brand.isEmpty()) throw std::runtime_error(kAdjustNoBrand.toStdString());
    if (!self) co_return;
    const qint64 nowMs = QDateTime::currentMSecsSinceEpoch();
    // Runs inside the freeze's transaction, on the database's thread.
    auto makeBody = [brand, reference, nowMs, k](const QList<QVariantMap>& rows) {
      return requestBody(k, rows, brand, reference, nowMs);
    };
    const QString url = k == StockKind::Receive ? StockApi::receivePath() : StockApi::adjustPath();
    // The server takes at most kBatchLines lines a request: the drafts of
    // this confirm go batch after batch, each frozen under its own key once
    // the one before is booked. A batch that waited from an earlier confirm
    // goes alone, and what it did not hold waits for the next confirm.
    QSet<QString> rest;
    // With 1200 drafts, rest starts with 1200 ids and the rounds send 500, 500 and 200. With a
    // waiting batch it stays empty, so the loop ends after that one is booked.
    if (!waitingNow)
      for (const QVariantMap& d : drafts) rest.insert(read::text(d.value("id")));
    for (bool first = true;; first = false) {
      // The fresh key is used just when a new batch is made; a waiting one comes back with its
      // own. From the second round on, rest keeps out drafts added while the earlier batches were
      // being sent.
      auto freezeJob = StockDraftStore::freeze(k, QUuid::createUuid().toString(QUuid::WithoutBraces), makeBody,
                                               first ? std::nullopt : std::optional(rest));
      const std::optional<StockBatch> batch = co_await std::move(freezeJob);
      // Nothing left to freeze, for instance when the remaining drafts were removed meanwhile.
      if (!batch) break;
      auto sendJob = StockApi::submit(url, in.token, batch->body, batch->key);
      const StockApi::SubmitOutcome outcome = co_await std::move(sendJob);
      if (outcome.kind == StockApi::SubmitOutcome::Kind::Refused) {
        // Not booked: the next confirm builds a new batch from the drafts.
        auto drop = StockDraftStore::dropBatch(k, batch->key);
        co_await std::move(drop);
        failure = outcome.message.isEmpty() ? kServerError : outcome.message;
        break;
      }
      // The stored batch is left in place, unlike after a refusal: the server may have booked it,
      // so it has to go again under the same key.
      if (outcome.kind == StockApi::SubmitOutcome::Kind::NoAnswer) {
        failure = kNoAnswer;
        break;
      }
      // Booked: the drafts lose what was sent, also when the screen has closed.
      auto done = StockDraftStore::complete(k, batch->key);
      // Must finish before the next freeze, which would otherwise find this batch still stored and
      // return it again. If it throws, the batch stays and the next confirm repeats it with its
      // key.
      co_await std::move(done);
      qCInfo(lcStock) << "stock batch booked:" << batch->parts.size() << "lines";
      bookedLines += int(batch->parts.size());
      // The screen may have closed: the delivery confirmed goes on all the
      // same (the loop needs nothing of the screen).
      for (const StockBatchPart& p : batch->parts) rest.remove(p.draftId);
      if (rest.isEmpty()) break;
    }
    if (!self) co_return;
    if (failure.isEmpty()) {
      // No batch was frozen and nothing failed, so there is no success to report.
      if (bookedLines == 0) {
        finish();
        co_return;
      }
      // The list in memory still holds the lines just sent; only after this reload does it tell
      // what is left.
      auto reload = self->loadDrafts();
      co_await std::move(reload);
      if (!self) co_return;
      if (self->hooks_.clearReference) self->hooks_.clearReference();
      if (!self->drafts.isEmpty()) {
        // What was added or changed after its batch froze was not in it: it
        // still waits on the review, and nothing claims it was sent.
        self->toast(Toast::Warning, kBookedOthersWait.arg(self->drafts.size()));
        finish();
        co_return;
      }
      self->toast(Toast::Success, k == StockKind::Receive ? kReceiveDone : kAdjustDone);
      self->setViewMode(QStringLiteral("scan"));
      if (self->hooks_.focusSearch) self->hooks_.focusSearch();
      finish();
      co_return;
    }
  } catch (const std::exception& e) {
    failure = QString::fromUtf8(e.what()).replace(QStringLiteral("Exception: "), QString());
  }
  if (!self) co_return;
  // The batch now waiting (or dropped) is shown as it is.
  auto reload = self->loadDrafts();
  co_await std::move(reload);
  if (!self) co_return;
  // Batches booked before the failure stay booked: saying only what failed
  // would have the owner count the delivery in again.
  self->toast(Toast::Error,
              bookedLines > 0 ? kPartlyBooked.arg(bookedLines).arg(self->drafts.size()).arg(failure) : failure);
  // Comes after the reload and the toast, so no second confirm can start while the list is still
  // out of date.
  finish();
}

}  // namespace qv::stock
