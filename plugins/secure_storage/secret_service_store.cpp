// Secrets in the session's Secret Service (GNOME Keyring, KWallet and the
// like), one item per key under our own schema.
#include <libsecret/secret.h>

#include <cstdlib>

#include "stores.h"

namespace qvsecure {
namespace {

// Maps the Store calls onto libsecret's synchronous functions, so a caller waits until the service
// has answered. Items are found by this schema's name and their "key" attribute, and the static
// schema stays valid for every call that is given its address. Errors arrive as a GError, which
// fail turns into the caller's text and frees. makeSecretServiceStore first tries to reach the
// service, so its caller can choose another store when there is none.
const SecretSchema* schema() {
  static const SecretSchema s = {"com.zarvopos.quorvane.SecureStorage",
                                 SECRET_SCHEMA_NONE,
                                 {{"key", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                 0,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr};
  return &s;
}

// Takes ownership of e and always returns false, so a caller can report, free and return in one
// statement.
bool fail(GError* e, std::string* error) {
  if (error) *error = e ? e->message : "Secret Service error";
  if (e) g_error_free(e);
  return false;
}

class SecretServiceStore final : public Store {
 public:
  const char* name() const override { return "secret_service"; }

  bool read(const std::string& key, std::optional<std::string>* value, std::string* error) override {
    GError* e = nullptr;
    // The attribute pairs end with a null name. A null result without an error means no such item,
    // so e is tested first.
    gchar* found = secret_password_lookup_sync(schema(), nullptr, &e, "key", key.c_str(), nullptr);
    if (e) return fail(e, error);
    if (found) {
      *value = std::string(found);
      secret_password_free(found);
    } else {
      value->reset();
    }
    return true;
  }

  bool write(const std::string& key, const std::string& value, std::string* error) override {
    GError* e = nullptr;
    const std::string label = "POS Quorvane: " + key;
    // An item with the same attributes is updated, so writing a key twice keeps one item. The
    // label is only what keyring programs display.
    secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), value.c_str(), nullptr, &e, "key",
                               key.c_str(), nullptr);
    return e ? fail(e, error) : true;
  }

  bool remove(const std::string& key, std::string* error) override {
    GError* e = nullptr;
    // The call's own result is false when nothing matched; only e tells a failure, so removing an
    // absent key succeeds.
    secret_password_clear_sync(schema(), nullptr, &e, "key", key.c_str(), nullptr);
    return e ? fail(e, error) : true;
  }

  bool readAll(std::map<std::string, std::string>* values, std::string* error) override {
    values->clear();
    GError* e = nullptr;
    // With no attributes to match, the search covers every item of the schema. SECRET_SEARCH_ALL
    // is needed as well, since without it only one match comes back.
    GHashTable* none = g_hash_table_new(g_str_hash, g_str_equal);
    GList* items = secret_password_searchv_sync(
        schema(), none,
        static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS), nullptr,
        &e);
    g_hash_table_unref(none);
    if (e) return fail(e, error);
    for (GList* l = items; l; l = l->next) {
      auto* item = static_cast<SecretRetrievable*>(l->data);
      GHashTable* attributes = secret_retrievable_get_attributes(item);
      const char* key = static_cast<const char*>(g_hash_table_lookup(attributes, "key"));
      SecretValue* secret = secret_retrievable_retrieve_secret_sync(item, nullptr, nullptr);
      // Items without a key attribute, a retrievable secret or a text value are left out of the
      // map, and the call still succeeds.
      if (key && secret) {
        const gchar* text = secret_value_get_text(secret);
        if (text) (*values)[key] = text;
      }
      if (secret) secret_value_unref(secret);
      // key points into this table, so it may go only after the map has made its own copy.
      g_hash_table_unref(attributes);
    }
    g_list_free_full(items, g_object_unref);
    return true;
  }

  bool removeAll(std::string* error) override {
    std::map<std::string, std::string> all;
    if (!readAll(&all, error)) return false;
    for (const auto& [k, v] : all) {
      // The first failure ends the loop; items removed before it stay removed.
      if (!remove(k, error)) return false;
    }
    return true;
  }
};

}  // namespace

std::unique_ptr<Store> makeSecretServiceStore() {
  // Without a session bus there is no Secret Service to ask (and asking
  // would only wait for a time-out).
  const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (!bus || !*bus) return nullptr;
  GError* e = nullptr;
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &e);
  if (e) g_error_free(e);
  if (!service) return nullptr;
  // The object only showed that the service answers. The store's calls name no service and let
  // libsecret find it.
  g_object_unref(service);
  return std::make_unique<SecretServiceStore>();
}

}  // namespace qvsecure
