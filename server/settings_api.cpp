// The store record and its configuration.
#include "api.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "api_errors.h"
#include "api_fields.h"
#include "store.h"

namespace qvs {

namespace {

qsizetype jsonSize(const QJsonValue& v) {
  // A document holds a list or a map: the value inside "[...]".
  return QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact).size() - 2;
}

// The keys of the two patches members other than the owner may send: the
// POS options set and the scanner patch.
const QStringList& posOptionKeys() {
  static const QStringList keys{"pos_show_product_images",
                                "pos_show_product_names",
                                "pos_show_barcode_products",
                                "auto_print_new_order",
                                "auto_print_on_checkout",
                                "receipt_copies",
                                "order_copies",
                                "show_receipt_logo",
                                "notification_voice_enabled",
                                "notification_sound_enabled",
                                "notification_sound",
                                "pos_product_size",
                                "table_qr_mode",
                                "vat",
                                "vat_mode",
                                "scanner_input_mode",
                                "scanner_device_name"};
  return keys;
}

// The store options of the settings pages with their type and range; a
// value outside them is refused whole, naming the key (null clears a key, as
// readers take it for absent). Keys of other owners pass as they are.
void checkOptionValues(const QJsonObject& patch) {
  static const QStringList kSwitches{"pos_show_product_images",
                                     "pos_show_product_names",
                                     "pos_show_barcode_products",
                                     "auto_print_new_order",
                                     "auto_print_on_checkout",
                                     "show_receipt_logo",
                                     "notification_sound_enabled",
                                     "notification_voice_enabled",
                                     "tutorial_pos",
                                     "tutorial_menu",
                                     "tutorial_theme"};
  static const QHash<QString, QStringList> kChoices{{"pos_product_size", {"small", "normal", "large"}},
                                                    {"table_qr_mode", {"static", "rotating"}},
                                                    {"vat_mode", {"included", "excluded"}},
                                                    {"scanner_input_mode", {"ble_direct", "hid_keyboard"}}};
  static const QStringList kTexts{"notification_sound", "scanner_device_name"};
  const auto refuse = [](const QString& key, const QString& rule) {
    fail(400, QStringLiteral("invalid_value"), QStringLiteral("The value of \"%1\" must be %2").arg(key, rule));
  };
  for (auto it = patch.begin(); it != patch.end(); ++it) {
    const QString& key = it.key();
    const QJsonValue v = it.value();
    if (v.isNull()) continue;
    if (kSwitches.contains(key) && !v.isBool()) refuse(key, QStringLiteral("true or false"));
    if (kTexts.contains(key) && !v.isString()) refuse(key, QStringLiteral("a text"));
    if (const auto choice = kChoices.constFind(key); choice != kChoices.cend())
      if (!v.isString() || !choice->contains(v.toString()))
        refuse(key, QStringLiteral("one of \"%1\"").arg(choice->join(QStringLiteral("\", \""))));
    if (key == QLatin1String("receipt_copies") || key == QLatin1String("order_copies"))
      if (!v.isDouble() || (v.toDouble() != 1 && v.toDouble() != 2)) refuse(key, QStringLiteral("1 or 2"));
    if (key == QLatin1String("vat") && (!v.isDouble() || v.toDouble() < 0 || v.toDouble() > 100))
      refuse(key, QStringLiteral("a number from 0 to 100"));
  }
}

bool onlyKeysOf(const QJsonObject& patch, const QStringList& keys) {
  for (auto it = patch.begin(); it != patch.end(); ++it)
    if (!keys.contains(it.key())) return false;
  return true;
}

}  // namespace

// The store's details and any other patch stay the owner's; the options set
// needs "settings", the scanner patch "settings" or "pos".
void Api::requireSettingsWrite(const User& u, const QString& brand, const QJsonObject& patch) {
  if (roleIn(u.id, brand) == QLatin1String("owner")) return;
  static const QStringList kScanner{"scanner_input_mode", "scanner_device_name"};
  if (!patch.isEmpty() && onlyKeysOf(patch, kScanner)) {
    try {
      requirePermission(u, brand, QStringLiteral("pos"));
      return;
    } catch (const ApiError&) {
      // Without "pos" the "settings" permission still allows it.
    }
    requirePermission(u, brand, QStringLiteral("settings"));
    return;
  }
  if (!patch.isEmpty() && onlyKeysOf(patch, posOptionKeys())) {
    requirePermission(u, brand, QStringLiteral("settings"));
    return;
  }
  fail(403, QStringLiteral("owner_only"), QStringLiteral("Only the store owner may change settings"));
}

HttpResponse Api::settings(const HttpRequest& req) {
  const User u = requireUser(req);
  const QString brand = scopeBrand(req, u, {}, true);
  const auto record = [&] {
    const QVariantMap b = store_.db().one(
        QStringLiteral("SELECT id, owner_id, name, record, config, created_at, updated_at FROM brands WHERE id = ?"),
        {brand});
    QJsonObject o = parseObjectText(b.value("record").toString());
    o.insert("id", b.value("id").toString());
    o.insert("owner_id", b.value("owner_id").toString());
    o.insert("name", b.value("name").toString());
    o.insert("config", parseObjectText(b.value("config").toString()));
    o.insert("created_at", b.value("created_at").toString());
    o.insert("updated_at", b.value("updated_at").toString());
    return o;
  };
  if (req.method == "GET") {
    const QJsonObject r = record();
    // The store settings screen lets only the owner edit.
    const bool owner = roleIn(u.id, brand) == QLatin1String("owner");
    return HttpResponse::json(200, QJsonObject{{"success", true}, {"settings", r}, {"brand", r}, {"isOwner", owner}});
  }
  // Every device loads the whole configuration, and every change is merged
  // into it on the event thread: its size stays bounded.
  if (req.body.size() > limits_.settingsBodyBytes)
    fail(413, QStringLiteral("payload_too_large"),
         QStringLiteral("A settings change may be at most %1 bytes").arg(limits_.settingsBodyBytes));
  const QJsonObject patch = parseObject(req.body);
  requireSettingsWrite(u, brand, patch);
  checkOptionValues(patch);
  store_.mergeBrandConfig(brand, patch, [&](const QJsonObject& before, const QJsonObject& after) {
    QString largest;
    for (auto it = patch.begin(); it != patch.end(); ++it) {
      const qsizetype size = jsonSize(after.value(it.key()));
      if (size > limits_.settingsValueBytes)
        fail(400, QStringLiteral("value_too_large"),
             QStringLiteral("The value of \"%1\" is larger than %2 bytes")
                 .arg(it.key())
                 .arg(limits_.settingsValueBytes));
      if (largest.isEmpty() || size > jsonSize(after.value(largest))) largest = it.key();
    }
    // A change that makes the configuration no larger always goes through,
    // so one over a lowered bound can still shrink.
    if (after.size() > limits_.settingsMaxKeys && after.size() > before.size()) {
      QString added;
      for (auto it = patch.begin(); it != patch.end() && added.isEmpty(); ++it)
        if (!before.contains(it.key())) added = it.key();
      fail(400, QStringLiteral("too_many_keys"),
           QStringLiteral("The store configuration holds at most %1 keys; \"%2\" is one too many")
               .arg(limits_.settingsMaxKeys)
               .arg(added));
    }
    requireConfigFits(before, after, largest);
  });
  return HttpResponse::json(200, QJsonObject{{"success", true}, {"settings", record()}});
}

}  // namespace qvs
