/*
 * Loads, edits and saves one store's details. open() starts the load: the record cached on the
 * device fills the fields first, then the server's answer replaces them and refreshes the cache
 * and the logo file. fillFrom() and a finished save keep a copy of the fields in saved, and
 * hasUnsavedChanges() compares against it. saveSettings() uploads a picked logo, posts the details
 * and then writes the local copies. The screen may close during a wait, so coroutines that go on
 * using the object hold a QPointer and test it afterwards.
 */
#include "settings/store_settings_screen_state.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>
#include <functional>
#include <stdexcept>

#include "core/app_config.h"
#include "core/clock.h"
#include "core/start_detached.h"
#include "core/value_reader.h"
#include "net/api_service.h"
#include "net/store_request.h"
#include "core/ordered_json.h"
#include "net/upload_form.h"
#include "session/preference_store.h"
#include "session/storage_service.h"
#include "settings/brand_settings.h"
#include "settings/brand_settings_store.h"
#include "settings/settings_log.h"
#include "settings/store_settings_links.h"
#include "ui/image_cache.h"

namespace qv {

namespace {

using Self = StoreSettingsScreenState;

PreferenceStore& prefs() { return PreferenceStore::instance(); }

// A missing or null key gives no value. Other values go through read::text(), so callers test for
// an empty text themselves.
std::optional<QString> storedText(const QString& key) {
  const QVariant v = prefs().value(key);
  if (!v.isValid() || v.isNull()) return std::nullopt;
  return read::text(v);
}

bool fileExists(const std::optional<QString>& path) { return path && !path->isEmpty() && QFileInfo(*path).isFile(); }

// Thrown inside saveSettings() and caught there as a std::exception: its text goes to the log,
// while the user sees kSaveFailedMessage.
struct SaveFailed : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The picture re-encoded as WebP; empty when it cannot be read or written.
QByteArray webpOf(const QByteArray& picture) {
  QImage image;
  // The format is detected from the bytes, so the picked file's name plays no part.
  if (!image.loadFromData(picture)) return {};
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "webp");
  writer.setQuality(90);
  // Also fails when Qt's WebP image plugin is not installed; the empty result then makes
  // saveSettings() stop before uploading.
  if (!writer.write(image)) return {};
  return out;
}

}  // namespace

Self::StoreSettingsScreenState(QString brandId, QObject* parent) : QObject(parent), brandId_(std::move(brandId)) {}

// The two tasks run independently: a slow or failing analytics read does not hold up the store's
// details.
void Self::open() {
  startDetached(loadOcrAnalyticsPref());
  startDetached(loadSessionAndFetch());
}

// open() does not set the flag back, so a closed state stays silent. A save already under way
// still finishes its requests and local copies.
void Self::close() { mounted_ = false; }

// writeLocalLogo() is static and spells out the same logo keys for its own brandId, so a changed
// prefix must change in both places.
QString Self::key(const char* prefix) const { return QString::fromLatin1(prefix) + brandId_; }

void Self::toast(const QString& message, bool success) {
  if (mounted_) emit toastRequested(message, success);
}

// ------------------------------------------------------------------ loading

QCoro::Task<> Self::loadSessionAndFetch() {
  QPointer<Self> self(this);
  bool cached = false;
  try {
    // Done before the first wait, so a cached record is on screen while the token is still being
    // read.
    cached = loadCachedSettings();
    auto tokenJob = StorageService::getToken();
    std::optional<QString> t = co_await std::move(tokenJob);
    // self comes first in the test because mounted_ is a member and may not be read once the
    // object is deleted.
    if (!self || !mounted_) co_return;
    if (t && t->isEmpty()) t.reset();
    token = t;
    if (token) {
      // With a cached record shown, the fetch runs as a background refresh and does not clear the
      // error text first.
      auto fetch = fetchSettings(cached);
      co_await std::move(fetch);
    } else if (!cached) {
      // Reached with neither token nor cache: there is nothing to wait for, so the loading state
      // ends. With a cache but no token, the cached details stay up without a message.
      loading = false;
      emit changed();
      toast(kNoLoginMessage, false);
    }
  } catch (...) {
    if (self && mounted_ && !cached) {
      loading = false;
      emit changed();
    }
  }
}

// Returns true only when a cached record filled the fields. The caller takes false as "nothing
// shown yet" and keeps the loading state until the server answers.
bool Self::loadCachedSettings() {
  try {
    std::optional<QString> path = storedText(key("store_logo_path_"));
    // A stored path whose file is gone is dropped, and the store's usual logo file is tried in its
    // place.
    if (path && !fileExists(path)) path.reset();
    if (!path) {
      const QString local = localLogoFile();
      if (QFileInfo(local).isFile()) path = local;
    }
    const std::optional<QString> storedUrl = storedText(key("store_logo_url_"));
    const std::optional<QString> text = storedText(BrandSettingsStore::cacheKey(brandId_));
    if (text && !text->isEmpty()) {
      const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8());
      if (!doc.isObject()) return false;
      const QVariantMap record = doc.object().toVariantMap();
      std::optional<QString> link = storedUrl;
      // A logo_url found in the record wins over the link stored separately.
      if (const auto v = BrandSettings::placed(record, QStringLiteral("logo_url"))) link = read::text(*v);
      fillFrom(record, link, path);
      loading = false;
      emit fieldsFilled();
      emit changed();
      return true;
    }
    // Without a record, a logo on the device can still be shown early. saved.logoUrl is set
    // together with logoUrl, or the link alone would count as an unsaved change.
    if (path) {
      localLogoPath = path;
      logoUrl = storedUrl;
      saved.logoUrl = storedUrl;
      emit changed();
    }
  } catch (...) {
    // An unreadable cache counts as none: the caller loads from the server.
  }
  return false;
}

// Replaces the fields and the saved copy together, so hasUnsavedChanges() is false for them right
// after a load. Saved is filled by position, here and in saveSettings(); as most members are
// texts, a swapped pair would still compile.
void Self::fillFrom(const QVariantMap& record, std::optional<QString> logoLink, std::optional<QString> localPath) {
  name = read::text(record.value(QStringLiteral("name")));
  phone = read::text(record.value(QStringLiteral("phone")));
  promptpay = read::text(record.value(QStringLiteral("promptpay_number")));
  address = BrandSettings::storeDetail(record, QStringLiteral("address"));
  companyName = BrandSettings::storeDetail(record, QStringLiteral("company_name"));
  taxId = BrandSettings::storeDetail(record, QStringLiteral("tax_id"));
  const BrandSettings::Branch branch = BrandSettings::branch(record);
  headOffice = branch.headOffice;
  branchNumber = branch.screenNumber;
  logoUrl = std::move(logoLink);
  localLogoPath = std::move(localPath);
  saved = Saved{name, phone, promptpay, companyName, taxId, branchNumber, address, headOffice, logoUrl};
}

QCoro::Task<> Self::fetchSettings(bool isBackgroundRefresh) {
  QPointer<Self> self(this);
  if (!isBackgroundRefresh) {
    errorText.clear();
    emit changed();
  }
  try {
    // Uses the token that loadSessionAndFetch() has just stored.
    auto send = net::send({.url = ApiService::settings(),
                           .store = brandId_,
                           .token = token,
                           .timeoutMs = kFetchTimeoutMs,
                           .owner = QPointer<QObject>(this)});
    const ApiResponse response = co_await std::move(send);
    if (!self || !mounted_) co_return;
    // This and the throws below end in the catch of this function, which leaves the fields and the
    // cached record as they were.
    if (response.statusCode != 200) throw std::runtime_error("status " + std::to_string(response.statusCode));
    const QJsonDocument doc = QJsonDocument::fromJson(response.rawBody);
    if (!doc.isObject()) throw std::runtime_error("answer is not a JSON object");
    const QJsonObject answer = doc.object();
    if (answer.value(QStringLiteral("success")) != QJsonValue(true)) {
      // Nothing shown yet: ending here would leave the loading scene up for
      // good, so the first load counts it as a failed one.
      if (loading) throw std::runtime_error("answer without success");
      co_return;
    }
    const QJsonValue brand = answer.value(QStringLiteral("brand"));
    if (!brand.isObject()) throw std::runtime_error("answer has no brand");
    const QJsonObject record = brand.toObject();
    const QVariantMap map = record.toVariantMap();
    // Checked before anything is filled or cached, so another store's record cannot land under
    // this brandId.
    if (!BrandSettings::belongsTo(map, brandId_)) throw std::runtime_error("answer of another store");
    std::optional<QString> link;
    if (const auto v = BrandSettings::placed(map, QStringLiteral("logo_url"))) link = read::text(*v);
    // The local path is passed back in unchanged, which keeps the current picture up until
    // cacheLogoFromUrl() has decided whether a new one is needed.
    fillFrom(map, link, localLogoPath);
    // Anything but a JSON true, a missing member included, counts as not the owner, and
    // saveSettings() then refuses.
    isOwner = answer.value(QStringLiteral("isOwner")) == QJsonValue(true);
    errorText.clear();
    loading = false;
    emit fieldsFilled();
    emit changed();
    // Detached, so a slow picture download does not delay the details already shown.
    startDetached(cacheLogoFromUrl(logoUrl.value_or(QString())));
    if (!BrandSettingsStore::replaceRecord(brandId_, record))
      qCWarning(lcSettings) << "[StoreSettings] cache write failed";
  } catch (const std::exception& e) {
    if (!self || !mounted_) co_return;
    qCWarning(lcSettings).noquote() << "[StoreSettings] load failed:" << e.what();
    // The error text is set only when there is no name, no local logo and no link. If the cache
    // has filled the screen, the failure is just logged.
    if (name.isEmpty() && !localLogoPath && !logoUrl) errorText = kNoConnectionMessage;
    loading = false;
    emit changed();
  }
}

QCoro::Task<> Self::loadOcrAnalyticsPref() {
  QPointer<Self> self(this);
  const auto& read = storeSettingsLinks().ocrAnalyticsEnabled;
  // An unset link is an empty std::function, and calling it would throw.
  if (!read) co_return;
  try {
    auto job = read();
    const bool on = co_await std::move(job);
    if (!self || !mounted_) co_return;
    ocrAnalyticsOptIn = on;
    emit changed();
  } catch (...) {
    // The switch keeps its default.
  }
}

QCoro::Task<> Self::setOcrAnalytics(bool on) {
  // The switch moves at once and the write follows; an exception from the write reaches whoever
  // awaits this task.
  ocrAnalyticsOptIn = on;
  emit changed();
  const auto& write = storeSettingsLinks().setOcrAnalyticsEnabled;
  if (!write) co_return;
  auto job = write(on);
  co_await std::move(job);
}

// --------------------------------------------------------------------- logo

QString Self::logoFolder() {
  return QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)).filePath("brand_assets");
}

QString Self::localLogoFile() const { return localLogoFileOf(brandId_); }

QString Self::localLogoFileOf(const QString& brandId) {
  const QString folder = logoFolder();
  // Creates the folder on each call, because QSaveFile does not create missing folders. An
  // existing folder is left as it is.
  QDir().mkpath(folder);
  // The store id becomes one file name, never a path of its own.
  const QString safeId = QString::fromLatin1(QUrl::toPercentEncoding(brandId));
  // For example, the id "a/b" becomes "logo_a%2Fb.webp" inside the folder, not a file in a
  // subfolder.
  return QDir(folder).filePath(QStringLiteral("logo_") + safeId + QStringLiteral(".webp"));
}

void Self::showLocalLogo(const QString& path) {
  if (!mounted_) return;
  localLogoPath = path;
  emit changed();
}

// Brings the logo file in line with the server's link. An unchanged link whose file is still there
// needs no request; a new link, a missing path or a missing file leads to a download.
QCoro::Task<> Self::cacheLogoFromUrl(QString url) {
  QPointer<Self> self(this);
  url = url.trimmed();
  // An empty link or one that does not start with "http" leaves the current picture alone.
  if (url.isEmpty() || !url.startsWith(QLatin1String("http"))) co_return;
  const std::optional<QString> storedUrl = storedText(key("store_logo_url_"));
  const std::optional<QString> storedPath = storedText(key("store_logo_path_"));
  const bool download =
      url != storedUrl.value_or(QString()) || !storedPath || storedPath->isEmpty() || !fileExists(storedPath);
  if (!download) {
    showLocalLogo(*storedPath);
    co_return;
  }
  try {
    auto get = ApiService::send("GET", url, {}, {}, kLogoDownloadTimeoutMs, ApiService::kMaxPictureAnswerBytes,
                                QPointer<QObject>(this));
    const ApiResponse response = co_await std::move(get);
    if (!self) co_return;
    // Another status or an empty body changes nothing: the old file, path and link stay, so the
    // next load tries again.
    if (response.statusCode == 200 && !response.rawBody.isEmpty()) saveLocalLogoBytes(response.rawBody, url);
  } catch (...) {
    if (!self) co_return;
    // After a failed request the last known picture is shown if there is one: first the stored
    // path, then the store's usual file.
    if (fileExists(storedPath))
      showLocalLogo(*storedPath);
    else if (const QString local = localLogoFile(); QFileInfo(local).isFile())
      showLocalLogo(local);
  }
}

bool Self::saveLocalLogoBytes(const QByteArray& bytes, const QString& url) {
  const std::optional<QString> path = writeLocalLogo(brandId_, bytes, url);
  if (path && !path->isEmpty()) showLocalLogo(*path);
  return path.has_value();
}

// Has three results: the path after a write, an empty text when there were no bytes to write, and
// no value when writing failed. It is static so that a save can use it after the screen has been
// deleted.
std::optional<QString> Self::writeLocalLogo(const QString& brandId, const QByteArray& bytes, const QString& url) {
  if (bytes.isEmpty()) return QString();
  const QString path = localLogoFileOf(brandId);
  QSaveFile out(path);
  // QSaveFile writes to a temporary file and replaces the target on commit(), so a failure at any
  // of these steps leaves the old logo intact.
  if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
    qCWarning(lcSettings) << "[StoreSettings] logo file write failed";
    return std::nullopt;
  }
  // A store's logo keeps the same path when its content changes, so pictures cached from that path
  // must go or the old logo would still be drawn.
  ui::ImageCache::instance().evictFile(path);
  ui::ImageCache::instance().clear();
  if (const auto& changedHook = storeSettingsLinks().logoChanged) changedHook();
  // Path and link are stored after the commit. cacheLogoFromUrl() takes a matching link as proof
  // that the file is current, so a link stored before a failed write would stop the next download.
  prefs().setString(QStringLiteral("store_logo_path_") + brandId, path);
  if (!url.isEmpty()) prefs().setString(QStringLiteral("store_logo_url_") + brandId, url);
  return path;
}

void Self::setPickedLogo(QByteArray bytes) {
  pickedLogo = std::move(bytes);
  emit changed();
}

// ------------------------------------------------------------------ editing

bool Self::hasUnsavedChanges() const {
  // A picked logo counts as a change by being there, since it has no link yet that could be
  // compared.
  if (pickedLogo) return true;
  return name != saved.name || phone != saved.phone || promptpay != saved.promptpay ||
         companyName != saved.companyName || taxId != saved.taxId || branchNumber != saved.branchNumber ||
         address != saved.address || headOffice != saved.headOffice || logoUrl != saved.logoUrl;
}

void Self::chooseHeadOffice() {
  // Overwrites a branch number typed earlier; fieldsFilled() tells the input fields to take over
  // the new value.
  headOffice = true;
  branchNumber = QStringLiteral("00000");
  emit fieldsFilled();
  emit changed();
}

void Self::chooseBranch() {
  headOffice = false;
  // An empty number or the head office's "00000" becomes "00001", while "00012" is kept.
  const QString t = branchNumber.trimmed();
  if (t.isEmpty() || t == QLatin1String("00000")) branchNumber = QStringLiteral("00001");
  emit fieldsFilled();
  emit changed();
}

// ------------------------------------------------------------------- saving

QString Self::uploadedLogoLink(const QJsonObject& answer) {
  QString value;
  const QJsonValue fileName = answer.value(QStringLiteral("fileName"));
  // image_name is read only when fileName is absent or null; a fileName that is an empty text ends
  // as an empty link.
  if (!fileName.isUndefined() && !fileName.isNull())
    value = read::text(read::fromJson(fileName));
  else
    value = read::text(read::fromJson(answer.value(QStringLiteral("image_name"))));
  if (value.isEmpty()) return {};
  if (value.startsWith(QLatin1String("http"))) return value;
  QString base = AppConfig::imageHostBase();
  while (base.endsWith(QLatin1Char('/'))) base.chop(1);
  // The loop has removed trailing slashes, so a base ending in "//" and the name "a.webp" are
  // joined by exactly one.
  return base + QLatin1Char('/') + value;
}

// Texts are trimmed here and not in the fields, so the user's typing stays as it is. An empty link
// becomes no value, which formOf() leaves out of the body.
BrandSettingsStore::StoreDetails Self::detailsToSave(const QString& logoLink) const {
  const QString type = headOffice ? QStringLiteral("head_office") : QStringLiteral("branch");
  return {name.trimmed(),
          phone.trimmed(),
          promptpay.trimmed(),
          address.trimmed(),
          companyName.trimmed(),
          taxId.trimmed(),
          type,
          BrandSettings::branchNumberToSave(type, branchNumber),
          logoLink.isEmpty() ? std::nullopt : std::optional<QString>(logoLink)};
}

QByteArray Self::storeDetailsForm(const QString& logoLink) const { return formOf(detailsToSave(logoLink)); }

QByteArray Self::formOf(const BrandSettingsStore::StoreDetails& d) {
  QList<OrderedJsonMember> members{
      {"name", d.name},
      {"phone", d.phone},
      {"promptpay_number", d.promptpayNumber},
      {"address", d.address},
      {"company_name", d.companyName},
      {"tax_id", d.taxId},
      {"branch_type", d.branchType},
      {"branch_number", d.branchNumber},
  };
  // Left out rather than sent empty, so a save without a logo does not mention logo_url at all.
  if (d.logoUrl) members.append({"logo_url", *d.logoUrl});
  return orderedJsonObject(members);
}

QStringList Self::writeLocalCopies(const QString& brandId, const BrandSettingsStore::StoreDetails& details) {
  // None of them can undo a save the server took, and one that fails keeps
  // none of the others from being written.
  const auto key = [&brandId](const char* prefix) { return QString::fromLatin1(prefix) + brandId; };
  QStringList missed;
  // A write that returns false and one that throws a std::exception are treated alike: logged, and
  // named in the list shown to the user.
  const auto keep = [&missed](const QString& what, const std::function<bool()>& write) {
    try {
      if (write()) return;
      qCWarning(lcSettings).noquote() << "[StoreSettings] local copy not written:" << what;
    } catch (const std::exception& e) {
      qCWarning(lcSettings).noquote() << "[StoreSettings] local copy not written:" << what << e.what();
    }
    missed << what;
  };
  keep(QStringLiteral("ข้อมูลร้าน"), [&] { return BrandSettingsStore::storeDetailsMerge(brandId, details); });
  keep(QStringLiteral("เลขประจำตัวผู้เสียภาษี"), [&] { return prefs().setString(key("brand_tax_id_"), details.taxId); });
  if (!details.taxId.isEmpty()) {
    keep(QStringLiteral("อัตรา VAT"), [&] {
      const auto rate = read::number(prefs().value(key("pos_vat_rate_")));
      // A stored rate above 0 is kept: with 10 stored, the test is true and nothing is written.
      // With 0, or no readable number, the default rate is written.
      return (rate && *rate > 0) || prefs().setValue(key("pos_vat_rate_"), BrandSettings::kDefaultVatRate);
    });
  }
  keep(QStringLiteral("ที่อยู่"), [&] { return prefs().setString(key("brand_address_"), details.address); });
  return missed;
}

QString Self::partlySavedMessage(const QStringList& notWritten) {
  return QStringLiteral("บันทึกข้อมูลร้านในระบบแล้ว แต่เก็บ%1ไว้ในเครื่องนี้ไม่สำเร็จ").arg(notWritten.join(QStringLiteral(", ")));
}

// Returns true once the server has accepted the details, even if some local copies failed. It
// returns false when a save is already running, when the user is not the owner, and when a step up
// to the server's answer fails.
QCoro::Task<bool> Self::saveSettings() {
  QPointer<Self> self(this);
  // One save at a time: a second one (the leave dialog's "บันทึก" while the
  // header's save runs) would upload the picked logo again.
  if (saving) co_return false;
  if (!isOwner) {
    toast(kNotOwnerMessage, false);
    co_return false;
  }
  saving = true;
  emit changed();
  // Everything the save needs is taken now: the screen may close while the
  // save is on its way, and the save still ends with the local copies that
  // printing and the POS read. After a wait only the screen's own state
  // needs the screen.
  const QString brand = brandId_;
  std::optional<QString> newLink = logoUrl;
  const std::optional<QByteArray> picked = pickedLogo;
  // Holds the texts untrimmed, as they stand in the fields. If "Shop " is typed, "Shop" is sent
  // but "Shop " goes into saved, so the field does not count as changed afterwards. Text typed
  // during the save still differs from this copy and stays unsaved.
  const Saved typed{name, phone, promptpay, companyName, taxId, branchNumber, address, headOffice, logoUrl};
  BrandSettingsStore::StoreDetails details = detailsToSave(QString());
  try {
    // The token as it stands now: it may have been refreshed since the
    // screen opened.
    auto tokenJob = StorageService::getToken();
    const std::optional<QString> fresh = co_await std::move(tokenJob);
    // With no token the requests go out with an empty one, and a status other than 200 then ends
    // the save.
    const QString bearer = fresh.value_or(QString());
    if (self && fresh) self->token = fresh;
    // The logo goes up as WebP, as its name and type say.
    const std::optional<QByteArray> webp = picked ? std::optional<QByteArray>(webpOf(*picked)) : std::nullopt;
    // Tested before the upload, so an unreadable picture stops the save with nothing sent.
    if (webp && webp->isEmpty()) throw SaveFailed("the picked logo could not be encoded as WebP");
    if (picked) {
      if (self) {
        self->uploadingLogo = true;
        emit self->changed();
      }
      try {
        const net::UploadForm form =
            net::uploadForm(brand, "logo_" + QString::number(nowMs()) + ".webp", QStringLiteral("image/webp"), *webp);
        // The upload names the store's folder, so it goes with the signed-in
        // user's token like every other write of the store.
        auto upload = net::send({.method = "POST",
                                 .url = ApiService::upload(),
                                 .token = bearer,
                                 .body = form.body,
                                 .timeoutMs = kSaveTimeoutMs,
                                 .extra = {{"Content-Type", form.contentType}},
                                 .json = false});
        const ApiResponse answer = co_await std::move(upload);
        if (answer.statusCode != 200) throw SaveFailed("upload status " + std::to_string(answer.statusCode));
        const QJsonDocument doc = QJsonDocument::fromJson(answer.rawBody);
        if (!doc.isObject()) throw SaveFailed("upload answer is not a JSON object");
        // An answer without a usable name leaves the new logo nowhere to point.
        const QString link = uploadedLogoLink(doc.object());
        if (link.isEmpty()) throw SaveFailed("upload answer names no picture");
        newLink = link;
      } catch (...) {
        // Ends the uploading state here and rethrows; the outer catch shows the message and
        // releases saving.
        if (self) {
          self->uploadingLogo = false;
          emit self->changed();
        }
        throw;
      }
      if (self) {
        self->uploadingLogo = false;
        emit self->changed();
      }
    }

    const QString sentLink = newLink.value_or(QString());
    // details was built without a link, so the kept or newly uploaded one is added now that it is
    // known.
    if (!sentLink.isEmpty()) details.logoUrl = sentLink;
    auto post = net::send({.method = "POST",
                           .url = ApiService::settings(),
                           .store = brand,
                           .token = bearer,
                           .body = formOf(details),
                           .timeoutMs = kSaveTimeoutMs});
    const ApiResponse response = co_await std::move(post);
    // No local copy has been touched yet, so a refused save leaves this device's logo file and
    // stored details as they were.
    if (response.statusCode != 200) throw SaveFailed("settings status " + std::to_string(response.statusCode));

    // The server has the save: from here on each local copy is written on
    // its own, and the message names those that were not.
    QStringList notWritten;
    if (picked && !sentLink.isEmpty()) {
      const std::optional<QString> path = writeLocalLogo(brand, *webp, sentLink);
      if (!path) notWritten << QStringLiteral("โลโก้");
      // The file is written whether or not the screen still exists; only showing it needs self.
      if (self && path && !path->isEmpty()) self->showLocalLogo(*path);
    }
    notWritten += writeLocalCopies(brand, details);

    if (self && self->mounted_) {
      self->logoUrl = sentLink.isEmpty() ? std::nullopt : std::optional<QString>(sentLink);
      self->pickedLogo.reset();
      // The copy taken at the start becomes the new baseline, with the link replaced by the one
      // the server was sent.
      self->saved = typed;
      self->saved.logoUrl = self->logoUrl;
      emit self->fieldsFilled();
      if (notWritten.isEmpty())
        self->toast(kSavedMessage, true);
      else
        self->toast(partlySavedMessage(notWritten), false);
      self->saving = false;
      emit self->changed();
    }
  } catch (const std::exception& e) {
    qCWarning(lcSettings).noquote() << "[StoreSettings] save failed:" << e.what();
    // A deleted screen has no state to reset and nowhere to show the message, so the log entry
    // above is the only trace.
    if (!self) co_return false;
    self->toast(kSaveFailedMessage, false);
    self->saving = false;
    emit self->changed();
    co_return false;
  }
  co_return true;
}

}  // namespace qv
