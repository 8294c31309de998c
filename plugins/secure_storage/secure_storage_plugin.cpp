// Secure key-value storage on "quorvane/secure_storage": the Secret Service
// where the session offers one, else the encrypted owner-only file.
// QV_SECURE_STORAGE_BACKEND=file|secret_service chooses one explicitly.
#include <QDir>
#include <QObject>
#include <QStandardPaths>

#include <map>
#include <memory>

#include "quorvane/engine.h"
#include "stores.h"

// Carries calls from the channel to a qvsecure::Store and sends back one answer for each. The
// registered handler passes a call to SecureStorage::handle, which converts Qt values to
// std::string, asks the store and converts the outcome back. The store is opened by the first
// call, not at registration, and then kept, so the choice of backend holds for the life of the
// object.
#define QV_PLUGIN_EXPORT __attribute__((visibility("default")))
#include "secure_storage/secure_storage_plugin.h"

namespace {

const QString kChannel = QStringLiteral("quorvane/secure_storage");

// The generic data folder does not depend on the application's name; on Linux this is usually
// ~/.local/share/quorvane/secure_storage.
QString storageFolder() {
  return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
      .filePath(QStringLiteral("quorvane/secure_storage"));
}

// Unset or any other text tries the Secret Service and falls back to the file; "file" skips the
// service. "secret_service" gives null rather than falling back, so secrets do not land in a file
// against an explicit choice.
std::unique_ptr<qvsecure::Store> openStore() {
  const QString wanted = qEnvironmentVariable("QV_SECURE_STORAGE_BACKEND");
  if (wanted != QLatin1String("file")) {
    if (auto store = qvsecure::makeSecretServiceStore()) return store;
    if (wanted == QLatin1String("secret_service")) return nullptr;
  }
  return qvsecure::makeFileStore(QDir::toNativeSeparators(storageFolder()).toStdString());
}

// Arguments that are no map, or hold no key, give an empty string, which handle refuses for the
// methods that need one.
QString keyOf(const QVariant& arguments) { return arguments.toMap().value(QStringLiteral("key")).toString(); }

class SecureStorage : public QObject {
 public:
  explicit SecureStorage(QObject* parent) : QObject(parent) {}

  void handle(const QString& method, const QVariant& arguments, const std::shared_ptr<quorvane::MethodResult>& result) {
    // A failed opening leaves store_ null, so the next call tries again.
    if (!store_) store_ = openStore();
    if (!store_) {
      result->error(QStringLiteral("unavailable"), QStringLiteral("No secure storage is available"));
      return;
    }
    std::string error;
    const QVariantMap args = arguments.toMap();
    const bool needsKey = method == QLatin1String("read") || method == QLatin1String("write") ||
                          method == QLatin1String("delete") || method == QLatin1String("containsKey");
    const std::string key = keyOf(arguments).toStdString();
    if (needsKey && key.empty()) {
      result->error(QStringLiteral("invalid_argument"), QStringLiteral("A key is required"));
      return;
    }
    bool ok = false;
    QVariant answer;
    if (method == QLatin1String("read") || method == QLatin1String("containsKey")) {
      std::optional<std::string> value;
      // containsKey is a full read whose value is dropped.
      ok = store_->read(key, &value, &error);
      if (method == QLatin1String("read"))
        answer = value ? QVariant(QString::fromStdString(*value)) : QVariant();
      else
        answer = value.has_value();
    } else if (method == QLatin1String("write")) {
      // Any value that is not null is stored as its text: the number 5 comes back from read as
      // "5".
      const QVariant value = args.value(QStringLiteral("value"));
      // Writing no value removes the key, as the caller means "forget it".
      ok = value.isNull() ? store_->remove(key, &error) : store_->write(key, value.toString().toStdString(), &error);
    } else if (method == QLatin1String("delete")) {
      ok = store_->remove(key, &error);
    } else if (method == QLatin1String("readAll")) {
      std::map<std::string, std::string> all;
      ok = store_->readAll(&all, &error);
      QVariantMap map;
      for (const auto& [k, v] : all) map.insert(QString::fromStdString(k), QString::fromStdString(v));
      answer = map;
    } else if (method == QLatin1String("deleteAll")) {
      ok = store_->removeAll(&error);
    } else {
      // Returns at once, so the common ending below does not answer a second time.
      result->notImplemented();
      return;
    }
    // Error texts name files and services, never values.
    if (!ok)
      result->error(QStringLiteral("storage_error"), QString::fromStdString(error));
    else
      result->success(answer);
  }

 private:
  std::unique_ptr<qvsecure::Store> store_;
};

}  // namespace

void SecureStoragePluginRegisterWithRegistrar(QvPluginRegistrarRef ref) {
  auto* registrar = quorvane::PluginRegistrar::fromRef(ref);
  if (!registrar) return;
  // The view owns the object as its parent. The handler holds a QPointer, which turns null when
  // the object is destroyed, so a late call gets an error instead of a dangling pointer.
  QPointer<SecureStorage> plugin = new SecureStorage(registrar->view());
  registrar->messenger().setMethodHandler(kChannel, [plugin](const QString& method, const QVariant& arguments,
                                                             std::shared_ptr<quorvane::MethodResult> result) {
    if (!plugin) {
      result->error(QStringLiteral("unavailable"), QStringLiteral("The engine has stopped"));
      return;
    }
    plugin->handle(method, arguments, result);
  });
}
