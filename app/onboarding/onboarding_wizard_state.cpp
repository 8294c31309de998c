/*
 * Holds what a new store picks in the wizard and turns it into one completion request.
 * fetchTemplates fills the template lists through applyFetchedData, and indexProducts then builds
 * a filter index whose positions match the products list, so the two must change together. The
 * toggles and setters change the picks and emit changed, while the getters work out the visible
 * rows anew from index, picks, category and search. primaryAction moves through steps 0 to 3 and
 * on the last one hands over to submitOnboarding. Both long coroutines check after their waits
 * that the object still exists and is mounted before they touch it.
 */
#include "onboarding/onboarding_wizard_state.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QPointer>
#include <stdexcept>

#include "core/start_detached.h"
#include "core/value_reader.h"
#include "net/api_answer.h"
#include "net/api_service.h"
#include "net/store_request.h"
#include "onboarding/onboarding_log.h"
#include "onboarding/onboarding_templates.h"
#include "session/storage_service.h"
#include "ui/app_toast.h"
#include "ui/theme_tokens.h"

namespace qv::onboarding {

namespace {

// Milliseconds the completion request may take; it is passed to net::send as its timeout.
constexpr int kCompletionMs = 30000;

// A type id given as text counts as no type at all, even when it holds digits, so such a row never
// matches a chosen store type.
std::optional<qint64> typeOf(const QVariantMap& row) {
  const QVariant v = row.value("store_type_id");
  if (read::absent(v) || v.typeId() == QMetaType::QString) return std::nullopt;
  return read::integer(v);
}

// Rows without a readable id all share -1, so picking one of them picks them all.
qint64 rowId(const QVariantMap& row) { return read::integerOr(row.value("id"), -1); }

// Only a missing category becomes the general one. A blank text stays empty after the trim, and
// availableCategories gives it no entry of its own.
QString categoryOf(const QVariantMap& p) {
  const QVariant c = p.value("category_name");
  return read::absent(c) ? kGeneralCategory : read::text(c).trimmed();
}

[[noreturn]] void wizardFail(const QString& text) { throw std::runtime_error(text.toStdString()); }

}  // namespace

// Text is parsed as a number first: " 45 " gives "฿45", while "free" is shown as it stands,
// "฿free".
QString templatePriceLabel(const QVariant& price) {
  if (read::absent(price)) return QStringLiteral("฿0");
  std::optional<double> d;
  if (price.typeId() == QMetaType::QString) {
    bool ok = false;
    const double v = price.toString().trimmed().toDouble(&ok);
    if (ok) d = v;
  } else {
    d = read::number(price);
  }
  if (!d) return QStringLiteral("฿") + read::text(price);
  // Equality with the truncated value means there are no decimals: 45.0 gives "฿45", and 45.5 goes
  // on to "฿45.50".
  if (*d == qint64(*d)) return QStringLiteral("฿") + QString::number(qint64(*d));
  return QStringLiteral("฿") + QString::number(*d, 'f', 2);
}

OnboardingWizardScreenState::OnboardingWizardScreenState(QObject* parent) : QObject(parent) {}

// Must run after each change of products: visibleAt and availableProducts use one position for
// both lists, so an old index would pair keys with the wrong rows or read past the end.
void OnboardingWizardScreenState::indexProducts() {
  ++templatesVersion_;
  index_.clear();
  index_.reserve(products.size());
  countByType_.clear();
  for (const QVariantMap& p : products) {
    ProductKey k;
    k.id = rowId(p);
    k.type = typeOf(p);
    k.category = categoryOf(p);
    k.nameKey = read::text(p.value("name")).toLower();
    k.categoryKey = read::text(p.value("category_name")).toLower();
    if (k.type) ++countByType_[*k.type];
    index_ << std::move(k);
  }
}

int OnboardingWizardScreenState::productCountOf(qint64 storeTypeId) const { return countByType_.value(storeTypeId); }

// Sums the counts of the chosen types; the category filter and the search have no effect on it.
int OnboardingWizardScreenState::totalAvailableProductsCount() const {
  int n = 0;
  for (qint64 t : selectedStoreTypes) n += countByType_.value(t);
  return n;
}

// The row must be a valid index position. The search text can be compared directly because
// setSearch and indexProducts both store lower case.
bool OnboardingWizardScreenState::visibleAt(int row) const {
  const ProductKey& k = index_[row];
  if (!k.type || !selectedStoreTypes.contains(*k.type)) return false;
  if (categoryFilter != kAllCategories && k.category != categoryFilter) return false;
  return searchText.isEmpty() || k.nameKey.contains(searchText) || k.categoryKey.contains(searchText);
}

QList<int> OnboardingWizardScreenState::availableProductRows() const {
  QList<int> out;
  for (int i = 0; i < index_.size(); ++i)
    if (visibleAt(i)) out << i;
  return out;
}

QList<QVariantMap> OnboardingWizardScreenState::availableProducts() const {
  QList<QVariantMap> out;
  for (int i = 0; i < index_.size(); ++i)
    if (visibleAt(i)) out << products[i];
  return out;
}

// Counts over the chosen types but ignores the search and the current filter, so the entries don't
// vanish while the user types. Rows named A, A and blank give "all" 3 and A 2: the blank one
// counts only in the total. Names keep the order in which they first appear.
QList<CategoryFilterEntry> OnboardingWizardScreenState::availableCategories() const {
  QList<CategoryFilterEntry> named;
  int total = 0;
  for (const ProductKey& k : index_) {
    if (!k.type || !selectedStoreTypes.contains(*k.type)) continue;
    ++total;
    const QString& c = k.category;
    if (c.isEmpty()) continue;
    auto it = std::find_if(named.begin(), named.end(), [&c](const CategoryFilterEntry& e) { return e.id == c; });
    if (it == named.end())
      named << CategoryFilterEntry{c, c, 1};
    else
      ++it->count;
  }
  QList<CategoryFilterEntry> out{{kAllCategories, QStringLiteral("ทั้งหมด"), total}};
  out += named;
  return out;
}

// When no banner belongs to a chosen type, the whole list is offered instead of an empty step.
QList<QVariantMap> OnboardingWizardScreenState::availableBanners() const {
  QList<QVariantMap> out;
  for (const QVariantMap& b : banners)
    if (const auto t = typeOf(b); t && selectedStoreTypes.contains(*t)) out << b;
  return out.isEmpty() ? banners : out;
}

// A pick may be held as the stored link or as its formatted link, so both forms are looked up.
bool OnboardingWizardScreenState::bannerSelected(const QVariantMap& banner) const {
  const QString stored = read::text(banner.value("image_url"));
  return selectedBanners.contains(stored) || selectedBanners.contains(formatOnboardingImageUrl(stored));
}

// With no visible row the answer is false, so an empty search result doesn't read as fully
// selected.
bool OnboardingWizardScreenState::allVisibleSelected() const {
  bool any = false;
  for (int i = 0; i < index_.size(); ++i) {
    if (!visibleAt(i)) continue;
    if (!selectedProducts.contains(index_[i].id)) return false;
    any = true;
  }
  return any;
}

// The result is kept in locals during the wait, and an exception becomes a text, so members are
// written only after the check that follows.
QCoro::Task<> OnboardingWizardScreenState::fetchTemplates() {
  QPointer<OnboardingWizardScreenState> self(this);
  loading = true;
  error.clear();
  emit changed();
  QString failure;
  TemplateLists lists;
  try {
    auto load = loadTemplates(QPointer<QObject>(this));
    lists = co_await std::move(load);
  } catch (const std::exception& e) {
    failure = exceptionText(e);
  }
  // The wizard may have been destroyed or left during the wait; self is tested first because
  // mounted_ can't be read from a destroyed object.
  if (!self || !mounted_) co_return;
  if (failure.isEmpty()) {
    applyFetchedData(lists.storeTypes, lists.products, lists.banners);
    co_return;
  }
  qCWarning(lcOnboarding) << "templates not loaded:" << failure;
  loading = false;
  error = AppToast::sanitizeMessage(kLoadFailedPrefix + failure);
  // A failed load leaves no old templates behind. Indexing the empty list also raises the version,
  // so views that compare it notice the change.
  storeTypes.clear();
  products.clear();
  banners.clear();
  indexProducts();
  emit changed();
}

// The picks are dropped because they refer to rows of the lists being replaced. The index is ready
// before changed is emitted, since listeners may query it at once.
void OnboardingWizardScreenState::applyFetchedData(QList<QVariantMap> types, QList<QVariantMap> list,
                                                   QList<QVariantMap> bannerList) {
  if (!mounted_) return;
  storeTypes = std::move(types);
  products = std::move(list);
  banners = std::move(bannerList);
  indexProducts();
  loading = false;
  selectedStoreTypes.clear();
  selectedProducts.clear();
  selectedBanners.clear();
  emit changed();
}

// Each change of type selects all products of the chosen types afresh, so earlier single picks are
// lost. The category filter is reset because its category may not occur in the new set.
void OnboardingWizardScreenState::toggleStoreType(qint64 id) {
  if (selectedStoreTypes.contains(id))
    selectedStoreTypes.remove(id);
  else
    selectedStoreTypes.insert(id);
  categoryFilter = kAllCategories;
  autoSelectProductsForTypes();
  autoSelectBannerForTypes();
  emit changed();
}

void OnboardingWizardScreenState::autoSelectProductsForTypes() {
  selectedProducts.clear();
  for (const ProductKey& k : index_)
    if (k.type && selectedStoreTypes.contains(*k.type)) selectedProducts.insert(k.id);
}

// Selects nothing, in spite of its name: a change of store types empties the banner picks, and the
// user chooses again.
void OnboardingWizardScreenState::autoSelectBannerForTypes() { selectedBanners.clear(); }

void OnboardingWizardScreenState::toggleProduct(qint64 id) {
  if (selectedProducts.contains(id))
    selectedProducts.remove(id);
  else
    selectedProducts.insert(id);
  emit changed();
}

// The state is read once before the loop, as each step would change it. With two of three visible
// rows picked, a call adds the third and the next call removes all three. Picks hidden by the
// filter or search stay.
void OnboardingWizardScreenState::toggleAllVisible() {
  const bool all = allVisibleSelected();
  for (int row : availableProductRows()) {
    if (all)
      selectedProducts.remove(index_[row].id);
    else
      selectedProducts.insert(index_[row].id);
  }
  emit changed();
}

// Removal takes out both link forms, matching bannerSelected; otherwise a banner could stay
// selected after being switched off. New picks go to the end, so the first one remains the
// selectedBannerUrl.
void OnboardingWizardScreenState::toggleBanner(const QVariantMap& banner) {
  const QString stored = read::text(banner.value("image_url"));
  if (bannerSelected(banner)) {
    selectedBanners.removeAll(stored);
    selectedBanners.removeAll(formatOnboardingImageUrl(stored));
  } else {
    selectedBanners << stored;
  }
  emit changed();
}

// Comparing the normalised text avoids a redraw when only case or outer spaces differ: "Latte "
// and "latte" are the same search.
void OnboardingWizardScreenState::setSearch(const QString& text) {
  const QString next = text.trimmed().toLower();
  if (next == searchText) return;
  searchText = next;
  emit changed();
}

void OnboardingWizardScreenState::setCategoryFilter(const QString& id) {
  if (id == categoryFilter) return;
  categoryFilter = id;
  emit changed();
}

// Brings the count into range, so 0 becomes 1 and 900 becomes 500, and rewrites the field's text
// to match.
void OnboardingWizardScreenState::setTableCount(int count) {
  tableCount = qBound(1, count, kWizardMaxTables);
  tableCountText = QString::number(tableCount);
  emit changed();
}

// Only the lower end is tested here; setTableCount holds the upper one.
void OnboardingWizardScreenState::stepTables(int delta) {
  if (delta < 0 && tableCount <= 1) return;
  setTableCount(tableCount + delta);
}

void OnboardingWizardScreenState::typeTableCount(const QString& text) {
  tableCountText = text;
  bool ok = false;
  const int n = text.trimmed().toInt(&ok);
  // Other texts leave the count; past the most tables it stops there, and
  // the field shows the count that is used.
  if (ok && n > 0) tableCount = qMin(n, kWizardMaxTables);
  if (ok && n > kWizardMaxTables) tableCountText = QString::number(tableCount);
  emit changed();
}

void OnboardingWizardScreenState::clearError() {
  error.clear();
  emit changed();
}

// stepChanged goes out before changed, and step already holds the new value when either is
// received.
void OnboardingWizardScreenState::setStep(int next) {
  if (next == step) return;
  const int from = step;
  step = next;
  emit stepChanged(from, next);
  emit changed();
}

// While a submission runs, back is swallowed: true tells the caller it was handled, so the page
// stays open.
bool OnboardingWizardScreenState::back() {
  if (submitting) return true;
  if (step == 0) return false;
  setStep(step - 1);
  return true;
}

// Only step 0 blocks the way forward. The check for at least one product waits until
// submitOnboarding, which leads back to step 1.
QCoro::Task<> OnboardingWizardScreenState::primaryAction() {
  if (submitting) co_return;
  if (step == 3) {
    auto run = submitOnboarding();
    co_await std::move(run);
    co_return;
  }
  if (step == 0 && selectedStoreTypes.isEmpty()) {
    if (showSnack) showSnack(kPickStoreType, ui::colors::kError, 2000);
    co_return;
  }
  setStep(step + 1);
}

// Walks the products in template order, not in the order of picking, and fills each missing field
// with a default so that every sent item has the same keys.
QVariantMap OnboardingWizardScreenState::completionBody(const QString& brandId) const {
  QVariantList chosen;
  for (const QVariantMap& p : products) {
    if (!selectedProducts.contains(rowId(p))) continue;
    chosen << QVariantMap{
        {"name", p.value("name")},
        {"category_name",
         read::absent(p.value("category_name")) ? QVariant(kGeneralCategory) : p.value("category_name")},
        {"price", read::absent(p.value("price")) ? QVariant(0) : p.value("price")},
        {"cost_price", read::absent(p.value("cost_price")) ? QVariant(0) : p.value("cost_price")},
        {"image_url", read::absent(p.value("image_url")) ? QVariant(QString()) : p.value("image_url")},
        {"is_recommended", read::absent(p.value("is_recommended")) ? QVariant(false) : p.value("is_recommended")}};
  }
  return {{"brandId", brandId},
          {"timezone", QStringLiteral("Asia/Bangkok")},
          {"selectedProducts", chosen},
          {"selectedBannerUrl", selectedBannerUrl()},
          {"selectedBannerUrls", QVariant(selectedBanners)},
          {"tableCount", tableCount}};
}

QCoro::Task<> OnboardingWizardScreenState::submitOnboarding() {
  QPointer<OnboardingWizardScreenState> self(this);
  if (selectedProducts.isEmpty()) {
    if (showSnack) showSnack(kPickProduct, ui::colors::kError, 4000);
    setStep(1);
    co_return;
  }
  submitting = true;
  error.clear();
  emit changed();
  // The choice is taken now: once confirmed, the completion runs to its end
  // also when the wizard is left at one of its waits. After a wait only the
  // wizard's own state and the navigation need it.
  QVariantMap body = completionBody(QString());
  QString failure;
  QString brand;
  try {
    auto readBrand = StorageService::getBrandId();
    brand = co_await std::move(readBrand);
    auto readToken = StorageService::getToken();
    const std::optional<QString> token = co_await std::move(readToken);
    // Without a store or a sign-in there is nowhere to keep the choice.
    if (brand.isEmpty() || !token || token->isEmpty()) wizardFail(kWizardSignInAgain);
    // The body was built with an empty brandId because the id was not yet known; insert replaces
    // that value.
    body.insert(QStringLiteral("brandId"), brand);
    auto send = net::send({.method = "POST",
                           .url = ApiService::onboardingComplete(),
                           .store = brand,
                           .token = token,
                           .body = QJsonDocument(QJsonObject::fromVariantMap(body)).toJson(QJsonDocument::Compact),
                           .timeoutMs = kCompletionMs});
    const ApiResponse r = co_await std::move(send);
    // Any status outside 200 to 299 ends in an exception, so nothing below is stored for a refused
    // completion.
    if (r.statusCode < 200 || r.statusCode > 299) {
      QJsonParseError err{};
      const QJsonDocument doc = QJsonDocument::fromJson(r.rawBody, &err);
      if (err.error != QJsonParseError::NoError || !doc.isObject()) wizardFail(err.errorString());
      const QString e = api::answerErrorMessage(doc.object());
      wizardFail(QStringLiteral("Exception: ") +
                 (e.isEmpty() ? QStringLiteral("ตั้งค่าร้านค้าไม่สำเร็จ (%1)").arg(r.statusCode) : e));
    }
    // Kept also when the wizard has gone: the store is set up on the server.
    auto saveBrand = StorageService::saveBrandId(brand);
    co_await std::move(saveBrand);
    auto flags = StorageService::setOnboardingCompleted(brand, true);
    co_await std::move(flags);
  } catch (const std::exception& e) {
    failure = exceptionText(e);
  }
  if (!self || !mounted_) co_return;
  if (failure.isEmpty()) {
    // Opening the POS may replace the pages and destroy this object, hence the second look at self
    // before submitting is written.
    if (openPos) openPos(brand);
    if (!self) co_return;
  } else {
    qCWarning(lcOnboarding) << "onboarding not completed:" << failure;
    error = AppToast::sanitizeMessage(failure);
  }
  submitting = false;
  emit changed();
}

}  // namespace qv::onboarding
