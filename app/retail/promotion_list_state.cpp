#include "retail/promotion_list_state.h"

#include "core/unanswered_keys.h"
#include "core/value_reader.h"
#include "retail/promotion_access.h"
#include "retail/retail_log.h"
#include "ui/app_toast.h"

namespace qv::retail {

PromotionListState::PromotionListState(QString access, QString list, QString path, QString refusedText, QObject* parent)
    : QObject(parent),
      access_(std::move(access)),
      list_(std::move(list)),
      path_(std::move(path)),
      refusedText_(std::move(refusedText)) {}

QCoro::Task<> PromotionListState::loadSessionAndFetch() {
  QPointer<PromotionListState> self(this);
  auto job = PromotionAccess::start(access_);
  const PromotionAccess::Start start = co_await std::move(job);
  if (!self) co_return;
  if (start.outcome == PromotionAccess::Outcome::Refused) {
    AppToast::warning(toastContext(), refusedText_);
    Q_EMIT refused();
    co_return;
  }
  if (start.outcome == PromotionAccess::Outcome::Failed) {
    endLoad(QStringLiteral("session"));
    co_return;
  }
  session_ = start.session;
  co_await fetch();
}

void PromotionListState::endLoad(const QString& failure) {
  failure_ = failure;
  loading_ = false;
  Q_EMIT changed();
}

QCoro::Task<std::optional<QVariantMap>> PromotionListState::loadLists(QStringList lists) {
  QPointer<PromotionListState> self(this);
  const int load = ++loadNumber_;
  loading_ = true;
  failure_.clear();
  Q_EMIT changed();
  PromotionSession s = session();
  if (s.brandId.trimmed().isEmpty()) {
    // A secure store that cannot be read ends the load in its failure
    // state, not on the loading scene.
    auto read = storedBrandId(list_);
    const std::optional<QString> brand = co_await std::move(read);
    if (!self || load != loadNumber_) co_return std::nullopt;
    if (!brand) {
      endLoad(QStringLiteral("session"));
      co_return std::nullopt;
    }
    s.brandId = *brand;
  }
  auto job = sendPromotionRequest(s, QByteArrayLiteral("GET"), path_, std::nullopt);
  const PromotionReply r = co_await std::move(job);
  // An answer a later load has overtaken (a refresh read before a write,
  // answered after that write's own reload) would show the older list.
  if (!self || load != loadNumber_) co_return std::nullopt;
  bool ok = r.ok();
  for (const QString& key : lists) {
    const QVariant v = r.body.value(key);
    if (!read::absent(v) && v.typeId() != QMetaType::QVariantList) ok = false;
  }
  if (!ok) {
    qCWarning(lcRetail).noquote() << "GET" << path_ << "failed with status" << r.status;
    endLoad(QStringLiteral("load %1").arg(r.status));
    co_return std::nullopt;
  }
  shownIds_.clear();
  if (!lists.isEmpty())
    for (const QVariant& row : r.body.value(lists.first()).toList())
      shownIds_.insert(read::text(row.toMap().value("id")));
  co_return r.body;
}

QCoro::Task<bool> PromotionListState::told(PromotionReply reply, QString request, QString failedText,
                                           std::function<void()> done) {
  if (!reply.ok()) {
    qCWarning(lcRetail).noquote() << request << "failed with status" << reply.status;
    AppToast::error(toastContext(), failedText);
    // No answer or a server error may have come after the write: the list
    // is read again to show what the server holds.
    if (UnansweredKeys::mayHaveBeenTaken(reply.status)) co_await fetch();
    co_return false;
  }
  done();
  co_await fetch();
  co_return true;
}

QCoro::Task<bool> PromotionListState::create(QString path, QVariantMap body, QString unansweredText, QString failedText,
                                             std::function<void()> done) {
  QPointer<PromotionListState> self(this);
  PromotionReply r;
  for (int attempt = 0; attempt < 2; ++attempt) {
    const QString key = unanswered_.keyFor(body);
    HttpHeaders extra{{QByteArrayLiteral("Idempotency-Key"), key.toUtf8()}};
    auto job = sendPromotionRequest(session(), QByteArrayLiteral("POST"), path, body, extra);
    r = co_await std::move(job);
    if (!self) co_return r.ok();
    if (UnansweredKeys::mayHaveBeenTaken(r.status)) {
      qCWarning(lcRetail).noquote() << "POST" << path << "got no usable answer, status" << r.status;
      AppToast::error(toastContext(), unansweredText);
      co_await fetch();
      co_return false;
    }
    unanswered_.answered(body);
    // 410: what the kept key made (a lost answer's save) was deleted since,
    // so this save asks for a new one, under a key of its own.
    if (r.status != 410) break;
  }
  auto telling = told(r, QStringLiteral("POST ") + path, failedText, std::move(done));
  co_return co_await std::move(telling);
}

bool PromotionListState::gone(const QByteArray& method, const QString& id, const PromotionReply& reply) const {
  return method == QByteArrayLiteral("DELETE") && reply.status == 404 && shownIds_.contains(id);
}

QCoro::Task<bool> PromotionListState::write(QByteArray method, QString path, QString id,
                                            std::optional<QVariantMap> body, QString failedText,
                                            std::function<void()> done) {
  QPointer<PromotionListState> self(this);
  // A delete always names its row, even an empty id: never the bare list.
  const bool named = method == QByteArrayLiteral("DELETE") || !id.isEmpty();
  auto job = sendPromotionRequest(session(), method, named ? withIdQuery(path, id) : path, body);
  const PromotionReply r = co_await std::move(job);
  if (!self) co_return r.ok();
  if (gone(method, id, r)) {
    // The transport sends a request whose answer was cut once more by
    // itself: a delete the server made then finds the row gone.
    qCInfo(lcRetail).noquote() << method << path << "found the row gone";
    done();
    co_await fetch();
    co_return true;
  }
  auto telling = told(r, QString::fromLatin1(method) + QLatin1Char(' ') + path, failedText, done);
  co_return co_await std::move(telling);
}

}  // namespace qv::retail
