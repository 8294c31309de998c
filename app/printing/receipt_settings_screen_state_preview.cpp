// The settings page's live slip: a sample record of up to four of the
// store's products and its details, adapted to the slip kind chosen and
// drawn by the same layout and painting as real prints.
#include <QDateTime>
#include <QPointer>

#include "core/start_detached.h"
#include "core/value_reader.h"
#include "data/database_helper.h"
#include "printing/cached_store_record.h"
#include "printing/printing_log.h"
#include "printing/receipt_settings_screen_state.h"
#include "session/preference_store.h"

namespace qv {

namespace {

QString trimmedOf(const QVariantMap& m, const char* key) { return read::trimmed(m.value(QLatin1String(key))); }

// firstOf uses this check to decide whether a map supplies a key or the search moves on to the
// next map.
bool hasValue(const QVariantMap& m, const char* key) { return !read::isEmpty(m.value(QLatin1String(key))); }

// The first of the maps holding the key, trimmed; "" when none does.
QString firstOf(std::initializer_list<const QVariantMap*> maps, const char* key) {
  // The order of the list is the precedence: the first map with a value wins and later maps are
  // not read. Callers choose the order per key, so swapping two maps changes which source a slip
  // detail comes from.
  for (const QVariantMap* m : maps)
    if (hasValue(*m, key)) return trimmedOf(*m, key);
  return {};
}

}  // namespace

// Choosing the kind already shown returns at once, without a redraw. Otherwise the kind is stored
// before rendering starts, because the rendering methods read previewSlipType from the state
// instead of taking it as an argument.
QCoro::Task<> ReceiptSettingsScreenState::selectPreviewSlipType(QString kind) {
  if (kind == previewSlipType) co_return;
  previewSlipType = kind;
  previewPrinterTarget = QStringLiteral("auto");
  emit changed();
  auto rendering = renderPreviewOnly();
  co_await std::move(rendering);
}

// Builds the sample from the store's products and record, draws it for the current slip kind, and
// only then publishes sample and image together. It raises isPreviewLoading for the whole run,
// which also keeps canStartTestPrint false.
QCoro::Task<> ReceiptSettingsScreenState::loadSampleReceiptData() {
  // The page can be closed while this coroutine is suspended. The pointer turns null when the
  // state is destroyed, so it has to be tested after an await before any member is touched.
  QPointer<ReceiptSettingsScreenState> self(this);
  isPreviewLoading = true;
  emit changed();
  try {
    auto reading = DatabaseHelper::instance().getSampleProductsForReceipt(brandId);
    const QList<QVariantMap> products = co_await std::move(reading);
    if (!self) co_return;
    QVariantList items;
    double total = 0;
    const auto addItem = [&items, &total](const QString& name, double price) {
      items.append(QVariantMap{{"product_name", name}, {"quantity", 1}, {"price", price}, {"total_price", price}});
      total += price;
    };
    // At most four products are used and the loop below pads the rest, so the slip has four rows
    // even for an empty store. Two products at 80 and 45 become 80, 45, 50 and 50, with a total of
    // 225.
    for (const QVariantMap& p : products) {
      if (items.size() >= 4) break;
      QString name = trimmedOf(p, "name");
      if (name.isEmpty()) name = kSampleItemName;
      // Only a real number above 0 is a price; a price kept as text is not.
      const QVariant raw = p.value(QStringLiteral("price"));
      // Zero, negative and missing prices fall back to 50.0 as well, so every row adds a positive
      // amount to the total.
      const bool isNumber = raw.typeId() == QMetaType::Double || raw.typeId() == QMetaType::Int ||
                            raw.typeId() == QMetaType::LongLong || raw.typeId() == QMetaType::Float;
      const double price = isNumber && raw.toDouble() > 0 ? raw.toDouble() : 50.0;
      addItem(name, price);
    }
    while (items.size() < 4) addItem(kSampleItemName, 50.0);

    const QVariantMap record = printing::cachedStoreRecord(brandId);
    const QVariant configValue = record.value(QStringLiteral("config"));
    // A config that is not stored as a map counts as empty, and the lookups below then find their
    // values in the record itself.
    const QVariantMap config = configValue.typeId() == QMetaType::QVariantMap ? configValue.toMap() : QVariantMap();
    PreferenceStore& prefs = PreferenceStore::instance();

    QString shop;
    // The first key that is present and not null ends the search, even if its text is blank. A
    // blank name therefore leads to kShopNameFallback, not to brand_name.
    for (const char* key : {"name", "brand_name", "store_name"}) {
      if (record.contains(QLatin1String(key)) && !record.value(QLatin1String(key)).isNull()) {
        shop = trimmedOf(record, key);
        break;
      }
    }
    if (shop.isEmpty()) shop = kShopNameFallback;
    // Tax and branch details prefer config over the record, while address and phone further down
    // prefer the record. The stored preference is read only when neither map has a tax id.
    QString taxId = firstOf({&config, &record}, "tax_id");
    if (taxId.isEmpty())
      taxId = prefs.getString(QStringLiteral("brand_tax_id_") + brandId).value_or(QString()).trimmed();
    const QString company = firstOf({&config, &record}, "company_name");
    const QString branchTypeRaw = firstOf({&config, &record}, "branch_type");
    // A missing branch type counts as head office, and any text other than the two spellings here
    // counts as a branch. This also picks the default number: no type and no number gives 00000,
    // while type "branch" without a number gives 00001.
    const bool headOffice = branchTypeRaw.isEmpty() || branchTypeRaw == QLatin1String("head_office") ||
                            branchTypeRaw == QLatin1String("head");
    QString branchNumber = firstOf({&config, &record}, "branch_number");
    if (branchNumber.isEmpty()) branchNumber = headOffice ? QStringLiteral("00000") : QStringLiteral("00001");
    QString address = firstOf({&record, &config}, "address");
    if (address.isEmpty())
      address = prefs.getString(QStringLiteral("brand_address_") + brandId).value_or(QString()).trimmed();
    const QString phone = firstOf({&record, &config}, "phone");

    // The company name falls back to the shop name when a real tax id is known, so a store's own
    // tax id is never shown beside the placeholder company. The placeholder company appears only
    // when both are missing.
    QVariantMap sample{
        {"brand_id", brandId},
        {"brand_name", shop},
        {"company_name", !company.isEmpty() ? company
                         : !taxId.isEmpty() ? shop
                                            : kPlaceholderCompany},
        {"tax_id", !taxId.isEmpty() ? taxId : kPlaceholderTaxId},
        {"branch_type", headOffice ? QStringLiteral("head_office") : QStringLiteral("branch")},
        {"branch_number", branchNumber},
        {"address", !address.isEmpty() ? address : kPlaceholderAddress},
        {"phone", !phone.isEmpty() ? phone : kPlaceholderPhone},
        {"table_label", QStringLiteral("โต๊ะ A1 (ชั้น 1)")},
        {"receipt_type", QStringLiteral("receipt")},
        {"is_kitchen_ticket", false},
        {"order_id", QStringLiteral("ORD-2026-0001")},
        {"payment_method", QStringLiteral("เงินสด")},
        {"items", items},
        {"subtotal", total},
        {"total_amount", total},
        {"received_amount", total},
        {"change_amount", 0.0},
        {"cashier_name", QStringLiteral("พนักงานทดสอบ")},
        {"paper_size", currentPreviewPaperSize()},
        {"created_at", QDateTime::currentDateTime().toString(Qt::ISODate)},
    };
    auto rendering = renderPreviewPngForSlipType(sample);
    const std::optional<QByteArray> png = co_await std::move(rendering);
    if (!self) co_return;
    // The general sample is kept, not the version adapted to one slip kind, so renderPreviewOnly
    // can reuse it for another kind without reading the products again. A failure before this
    // point leaves samplePayload as it was.
    samplePayload = sample;
    previewImageBytes = png;
    isPreviewLoading = false;
    emit changed();
  } catch (const std::exception& e) {
    qCWarning(lcPrinting).noquote() << "[ReceiptSettings] _loadSampleReceiptData error: " + QString::fromUtf8(e.what());
    if (!self) co_return;
    // The flag must be cleared on failure too, or the page would keep showing a loading preview
    // and canStartTestPrint would stay false. The previous image is left in place.
    isPreviewLoading = false;
    emit changed();
  }
}

// Redraws from the kept sample, so a changed setting or slip kind needs no new product read.
QCoro::Task<> ReceiptSettingsScreenState::renderPreviewOnly() {
  QPointer<ReceiptSettingsScreenState> self(this);
  if (!samplePayload) {
    auto sampling = loadSampleReceiptData();
    co_await std::move(sampling);
    // Loading the sample has already drawn the image and cleared the loading flag, so a second
    // rendering here would be wasted.
    co_return;
  }
  isPreviewLoading = true;
  emit changed();
  const QVariantMap sample = *samplePayload;
  auto rendering = renderPreviewPngForSlipType(sample);
  const std::optional<QByteArray> png = co_await std::move(rendering);
  if (!self) co_return;
  previewImageBytes = png;
  isPreviewLoading = false;
  emit changed();
}

// The table QR slip has its own builder, which takes the shop and table names directly and no feed
// lines. Other kinds are first adapted by buildSamplePayloadForSlipType and then drawn as
// receipts.
QCoro::Task<std::optional<QByteArray>> ReceiptSettingsScreenState::renderPreviewPngForSlipType(QVariantMap sample) {
  const QString size = currentPreviewPaperSize();
  if (previewSlipType == QLatin1String("table_qr")) {
    QString shop = sample.value(QStringLiteral("brand_name")).toString();
    if (shop.isEmpty()) shop = QStringLiteral("ร้านอาหารทดสอบ");
    QString table = sample.value(QStringLiteral("table_label")).toString();
    if (table.isEmpty()) table = QStringLiteral("โต๊ะ A1");
    auto building = PrinterService::buildTableQrPreviewPng(brandId, shop, fontScale, size, table);
    co_return co_await std::move(building);
  }
  const QVariantMap record = buildSamplePayloadForSlipType(sample);
  auto building = PrinterService::buildReceiptPreviewPng(record, brandId, feedLines, fontScale, size);
  co_return co_await std::move(building);
}

// Works on a copy, so the caller's sample stays neutral and can be adapted again for another kind.
// The kind comes from previewSlipType, not from the sample.
QVariantMap ReceiptSettingsScreenState::buildSamplePayloadForSlipType(const QVariantMap& sample) const {
  QVariantMap out = sample;
  QVariantList items;
  for (const QVariant& item : sample.value(QStringLiteral("items")).toList()) items.append(item.toMap());
  const QString kind = previewSlipType;
  // The sample carries the paper size from when it was loaded, so it is replaced with the current
  // one.
  out.insert(QStringLiteral("paper_size"), currentPreviewPaperSize());
  out.insert(QStringLiteral("is_kitchen_ticket"), kind == QLatin1String("kitchen"));
  const bool known = kind == QLatin1String("kitchen") || kind == QLatin1String("payment_request") ||
                     kind == QLatin1String("kitchen_confirm");
  // Kinds without a layout of their own in this list, including "receipt" itself, are sent as a
  // plain receipt.
  out.insert(QStringLiteral("receipt_type"), known ? kind : QStringLiteral("receipt"));
  if (kind == QLatin1String("kitchen")) {
    // Notes and toppings are filled in only where the item has none. The first row gets both and
    // the second just a note, so the ticket shows rows with and without extras. The added
    // topping's price does not change the sample's totals.
    if (!items.isEmpty()) {
      QVariantMap first = items[0].toMap();
      if (read::isEmpty(first.value(QStringLiteral("note"))))
        first.insert(QStringLiteral("note"), ReceiptSettingsScreenState::kSampleFirstNote);
      if (first.value(QStringLiteral("toppings")).toList().isEmpty())
        first.insert(QStringLiteral("toppings"),
                     QVariantList{QVariantMap{{"name", QStringLiteral("ไข่ดาวสุก")}, {"qty", 1}, {"price", 10.0}}});
      // toMap returned a copy, so the edited row has to be written back into the list.
      items[0] = first;
    }
    if (items.size() > 1) {
      QVariantMap second = items[1].toMap();
      if (read::isEmpty(second.value(QStringLiteral("note"))))
        second.insert(QStringLiteral("note"), ReceiptSettingsScreenState::kSampleSecondNote);
      items[1] = second;
    }
  } else if (kind == QLatin1String("payment_request")) {
    // The QR code carries the sample's total, for example 200 for four rows at 50. The 150.0
    // applies only when the sample has no readable total.
    const auto amount = read::number(sample.value(QStringLiteral("total_amount")));
    out.insert(QStringLiteral("payment_method"), QStringLiteral("PromptPay"));
    // The keys the slip layout reads, so the preview and the test print
    // carry the sample's QR code and number.
    out.insert(QStringLiteral("promptpay_id"), kSamplePromptPayMobile);
    out.insert(QStringLiteral("promptpay_qr_data"),
               PrinterService::generatePromptPayQrData(kSamplePromptPayMobile, amount.value_or(150.0)));
  } else if (kind == QLatin1String("kitchen_confirm")) {
    // Uses the address as typed, saved or not, so the slip follows the field. A blank field shows
    // a sample address instead.
    const QString ip = kitchenIp.trimmed();
    out.insert(QStringLiteral("kitchen_target_ip"), ip.isEmpty() ? QStringLiteral("192.168.1.200") : ip);
  }
  out.insert(QStringLiteral("items"), items);
  return out;
}

}  // namespace qv
