// The customer pages' themes: the list a store chooses from, the theme in
// use, and the choice of another one by an account the theme permission
// allows. The preview pictures are drawn here, once, into the image host's
// "themes" folder.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSaveFile>
#include <array>
#include <functional>

#include "api.h"
#include "api_errors.h"
#include "api_fields.h"
#include "store.h"

namespace qvs {

namespace {

// 0xAARRGGBB, as the pictures are drawn without a picture library.
using Rgb = quint32;
constexpr int redOf(Rgb c) { return int((c >> 16) & 0xFF); }
constexpr int greenOf(Rgb c) { return int((c >> 8) & 0xFF); }
constexpr int blueOf(Rgb c) { return int(c & 0xFF); }
// Each part must lie within 0 to 255, or it spills into the channel above it.
constexpr Rgb rgb(int r, int g, int b) { return 0xFF000000u | (Rgb(r) << 16) | (Rgb(g) << 8) | Rgb(b); }

// The char pointers are read through QLatin1String, so these texts must stay plain Latin-1; a
// UTF-8 accent would come out as two characters. The slug must be unique, as it names the picture
// file and is what applyTheme searches by.
struct SeedTheme {
  const char* id;
  const char* slug;
  const char* mode;
  const char* name;
  const char* category;
  // How the record names its picture: "" none, "host" a full link on the
  // hosted backend, "path" a "themes/..." path, else a bare file name.
  const char* link;
  // Ends of the picture's gradient. Editing them leaves a picture already on disk as it is,
  // because ensureThemePictures skips files that exist.
  Rgb top;
  Rgb bottom;
};

// Twelve themes in three categories; "standard" is the mode a store starts with.
constexpr std::array<SeedTheme, 12> kThemes{{
    {"t01", "standard", "standard", "Standard", "cafe", "bare", 0xFF16A34A, 0xFF14532D},
    {"t02", "latte", "latte", "Latte Cream", "cafe", "host", 0xFFD6B38A, 0xFF6B4423},
    {"t03", "matcha", "matcha", "Matcha", "cafe", "path", 0xFF84CC16, 0xFF365314},
    {"t04", "mocha", "mocha", "Mocha Night", "cafe", "bare", 0xFF8B5E3C, 0xFF2D1B10},
    {"t05", "siam", "siam", "Siam Gold", "restaurant", "bare", 0xFFF59E0B, 0xFF7C2D12},
    {"t06", "jasmine", "jasmine", "Jasmine Rice", "restaurant", "bare", 0xFFF1F5F9, 0xFF94A3B8},
    {"t07", "chili", "chili", "Red Chili", "restaurant", "bare", 0xFFEF4444, 0xFF7F1D1D},
    {"t08", "lotus", "lotus", "Lotus Pond", "restaurant", "", 0xFFF472B6, 0xFF831843},
    {"t09", "neon", "neon", "Neon Street", "night", "bare", 0xFF22D3EE, 0xFF312E81},
    {"t10", "midnight", "midnight", "Midnight Blue", "night", "bare", 0xFF3B82F6, 0xFF0F172A},
    {"t11", "ember", "ember", "Ember", "night", "bare", 0xFFFB923C, 0xFF1C1917},
    {"t12", "aurora", "aurora", "Aurora", "night", "bare", 0xFFA78BFA, 0xFF064E3B},
}};

// The page joins themes to this list by category_id, so a new category value in kThemes needs its
// entry here.
const QJsonArray& categories() {
  static const QJsonArray list{
      QJsonObject{{"id", "cafe"}, {"name", QStringLiteral("Café")}},
      QJsonObject{{"id", "restaurant"}, {"name", QStringLiteral("Restaurant")}},
      QJsonObject{{"id", "night"}, {"name", QStringLiteral("Night Market")}},
  };
  return list;
}

// PNG without a picture library: one IDAT of unfiltered RGB rows.
quint32 crc32(const QByteArray& data) {
  // Table for the reflected CRC-32 that PNG uses, built on the first call. Each entry is one
  // byte's remainder after eight shifts, so the loop below takes a byte per step instead of a bit.
  static const auto table = [] {
    std::array<quint32, 256> t{};
    for (quint32 n = 0; n < 256; ++n) {
      quint32 c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  quint32 c = 0xFFFFFFFFu;
  for (char ch : data) c = table[(c ^ quint8(ch)) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

// Highest byte first, PNG's order for lengths, sizes and checksums: 300 goes out as 00 00 01 2C.
void putBe32(QByteArray& out, quint32 v) {
  out.append(char(v >> 24)).append(char(v >> 16)).append(char(v >> 8)).append(char(v));
}

// The length counts the data alone, while the checksum covers the type letters too: IHDR has a
// length of 13 and a checksum over 17 bytes.
void chunk(QByteArray& out, const char* type, const QByteArray& data) {
  putBe32(out, quint32(data.size()));
  const QByteArray body = QByteArray(type, 4) + data;
  out += body;
  putBe32(out, crc32(body));
}

QByteArray png(int w, int h, const std::function<Rgb(int, int)>& pixel) {
  QByteArray raw;
  raw.reserve((w * 3 + 1) * h);
  for (int y = 0; y < h; ++y) {
    // Filter type 0: the row's bytes stand as they are. Without it a reader would take the first
    // red value for the filter.
    raw.append('\0');
    for (int x = 0; x < w; ++x) {
      const Rgb c = pixel(x, y);
      raw.append(char(redOf(c))).append(char(greenOf(c))).append(char(blueOf(c)));
    }
  }
  // qCompress gives a zlib stream behind a four-byte length.
  const QByteArray zlib = qCompress(raw, 6).mid(4);
  QByteArray out("\x89PNG\r\n\x1a\n", 8);
  QByteArray ihdr;
  putBe32(ihdr, quint32(w));
  putBe32(ihdr, quint32(h));
  // Eight bits a channel, colour type 2 (RGB without alpha), standard compression and filter
  // methods, no interlacing. This has to agree with the three bytes a pixel written above.
  ihdr.append(char(8)).append(char(2)).append(char(0)).append(char(0)).append(char(0));
  chunk(out, "IHDR", ihdr);
  chunk(out, "IDAT", zlib);
  chunk(out, "IEND", {});
  return out;
}

// Linear blend by channel: t = 0 gives a, t = 1 gives b, and 22 to 20 at 0.5 gives 21. The cast
// drops the fraction, and t within 0 to 1 keeps the parts in the range rgb() needs.
Rgb mix(Rgb a, Rgb b, double t) {
  const auto m = [t](int x, int y) { return int(x + (y - x) * t); };
  return rgb(m(redOf(a), redOf(b)), m(greenOf(a), greenOf(b)), m(blueOf(a), blueOf(b)));
}

// A phone page: a gradient, a header bar, two rows of product cards.
QByteArray themePicture(const SeedTheme& t) {
  constexpr int W = 300, H = 600;
  return png(W, H, [&](int x, int y) -> Rgb {
    // The bar and the card pictures are blended over this ground, so they take on the theme's
    // colours too.
    const Rgb ground = mix(t.top, t.bottom, double(y) / H);
    if (y >= 40 && y < 96 && x >= 20 && x < 280) return mix(ground, 0xFFFFFFFF, 0.35);
    for (int row = 0; row < 3; ++row) {
      // Cards start at 130, 280 and 430 and are 120 high, so the last ends at 550, inside the 600
      // rows.
      const int top = 130 + row * 150;
      if (y < top || y >= top + 120) continue;
      if ((x >= 20 && x < 140) || (x >= 160 && x < 280)) {
        const bool picture = y < top + 80;
        return picture ? mix(ground, 0xFF000000, 0.25) : 0xFFFFFFFF;
      }
    }
    return ground;
  });
}

QString fileOf(const SeedTheme& t) { return QStringLiteral("theme_%1.png").arg(QLatin1String(t.slug)); }

// origin matters only for "host". The matcha row gives "themes/theme_matcha.png"; "bare", like any
// other word not tested here, gives the file name alone, and an empty link stays empty in
// image_url.
QString pictureLink(const SeedTheme& t, const QString& origin) {
  const QString link = QLatin1String(t.link);
  if (link.isEmpty()) return {};
  if (link == QLatin1String("host"))
    return origin + QStringLiteral("/storage/v1/object/public/images/themes/") + fileOf(t);
  if (link == QLatin1String("path")) return QStringLiteral("themes/") + fileOf(t);
  return fileOf(t);
}

// A refusal the app shows: its reason as the answer's "error" text.
HttpResponse refusal(int status, const QString& code, const QString& message) {
  return HttpResponse::json(status, QJsonObject{{"success", false}, {"code", code}, {"error", message}});
}

}  // namespace

// themes() calls this on each request, so files already there cost just an existence check. A
// picture that could not be written is tried again on the next call.
void Api::ensureThemePictures() {
  const QDir dir(QDir(store_.imageDir()).filePath(QStringLiteral("themes")));
  QDir().mkpath(dir.path());
  for (const SeedTheme& t : kThemes) {
    const QString path = dir.filePath(fileOf(t));
    if (QFileInfo::exists(path)) continue;
    // QSaveFile writes to a temporary file and renames it on commit(), so a half-written picture
    // does not take the final name, where the existence check would keep it for good.
    QSaveFile f(path);
    if (f.open(QIODevice::WriteOnly)) {
      f.write(themePicture(t));
      f.commit();
    }
  }
  // The picture a theme without one shows.
  const QString placeholder = QDir(store_.imageDir()).filePath(QStringLiteral("300x600"));
  if (!QFileInfo::exists(placeholder)) {
    QSaveFile f(placeholder);
    if (f.open(QIODevice::WriteOnly)) {
      f.write(png(300, 600, [](int x, int y) -> Rgb {
        const bool stripe = ((x + y) / 20) % 2 == 0;
        return stripe ? 0xFFE2E8F0 : 0xFFF1F5F9;
      }));
      f.commit();
    }
  }
}

// Makes the table before reading it, so the read also works in a fresh database. A store that has
// not chosen yet has no row and gets "standard".
QString Api::themeModeOf(const QString& brand) {
  store_.db().exec(
      QStringLiteral("CREATE TABLE IF NOT EXISTS brand_themes (brand_id TEXT PRIMARY KEY, slug TEXT NOT NULL, "
                     "theme_mode TEXT NOT NULL, "
                     "updated_at TEXT)"));
  const QVariantMap row =
      store_.db().one(QStringLiteral("SELECT theme_mode FROM brand_themes WHERE brand_id = ?"), {brand});
  return row.isEmpty() ? QStringLiteral("standard") : row.value("theme_mode").toString();
}

// The theme page's own permission decides, as it does for opening the page:
// the owner, or an account given "theme".
bool Api::mayChangeTheme(const User& u, const QString& brand) {
  // A refusal arrives as an ApiError and becomes false here, so that themes() can still answer
  // with canApply and applyTheme can word its own 403. Exceptions of other types pass through.
  try {
    requirePermission(u, brand, QStringLiteral("theme"));
    return true;
  } catch (const ApiError&) {
    return false;
  }
}

HttpResponse Api::themes(const HttpRequest& req) {
  const User u = requireUser(req);
  const QString brand = scopeBrand(req, u, {}, true);
  ensureThemePictures();
  // The whole header must be a loopback name with a port: "localhost:8080" goes into the links,
  // while "localhost" alone or another host falls back to the stored setting.
  static const QRegularExpression kHost(QStringLiteral("^(127\\.0\\.0\\.1|localhost|\\[::1\\]):[0-9]{1,5}$"));
  const QString host = QString::fromLatin1(req.header("host"));
  const QString origin = kHost.match(host).hasMatch() ? QStringLiteral("https://") + host
                                                      : store_.setting(QStringLiteral("demo_picture_origin"));
  QJsonArray list;
  for (const SeedTheme& t : kThemes) {
    list.append(QJsonObject{{"id", QLatin1String(t.id)},
                            {"marketplace_themes", QJsonObject{{"theme_mode", QLatin1String(t.mode)},
                                                               {"slug", QLatin1String(t.slug)},
                                                               {"name", QLatin1String(t.name)},
                                                               {"image_url", pictureLink(t, origin)},
                                                               {"category_id", QLatin1String(t.category)}}}});
  }
  const bool owner = roleIn(u.id, brand) == QLatin1String("owner");
  return HttpResponse::json(
      200, QJsonObject{{"success", true},
                       {"data", QJsonObject{{"currentConfig", QJsonObject{{"mode", themeModeOf(brand)}}},
                                            {"categories", categories()},
                                            {"themes", list},
                                            {"isOwner", owner},
                                            {"canApply", mayChangeTheme(u, brand)}}}});
}

HttpResponse Api::applyTheme(const HttpRequest& req) {
  const User u = requireUser(req);
  const QJsonObject body = parseObject(req.body);
  const QString brand = scopeBrand(req, u, {idText(body, QStringLiteral("brand_id"))}, true);
  if (!mayChangeTheme(u, brand))
    return refusal(403, QStringLiteral("permission_denied"),
                   QStringLiteral("This account lacks the \"theme\" permission for this store"));
  const QJsonValue slugValue = body.value(QStringLiteral("slug"));
  const QJsonValue modeValue = body.value(QStringLiteral("themeMode"));
  // Trimming serves this emptiness test alone. The search below compares the text as sent, so "
  // latte" ends as an unknown slug.
  if (!slugValue.isString() || slugValue.toString().trimmed().isEmpty())
    return refusal(400, QStringLiteral("invalid_field"), QStringLiteral("slug is required"));
  const SeedTheme* chosen = nullptr;
  for (const SeedTheme& t : kThemes)
    if (slugValue.toString() == QLatin1String(t.slug)) chosen = &t;
  if (!chosen) return refusal(400, QStringLiteral("invalid_field"), QStringLiteral("slug is not a theme of the list"));
  // Slug and mode must come from the same row: "latte" with "mocha" is refused though both exist.
  if (!modeValue.isString() || modeValue.toString() != QLatin1String(chosen->mode))
    return refusal(400, QStringLiteral("invalid_field"), QStringLiteral("themeMode does not belong to the slug"));
  // Called for its side effect: the table must exist before the insert.
  themeModeOf(brand);
  // brand_id is the primary key, so a later choice overwrites the store's row. The stored values
  // come from kThemes, not from the request.
  store_.db().run(QStringLiteral("INSERT INTO brand_themes(brand_id, slug, theme_mode, updated_at) VALUES(?,?,?,?) "
                                 "ON CONFLICT(brand_id) DO UPDATE SET slug = excluded.slug, "
                                 "theme_mode = excluded.theme_mode, updated_at = excluded.updated_at"),
                  {brand, QLatin1String(chosen->slug), QLatin1String(chosen->mode), nowIso()});
  return HttpResponse::json(
      200, QJsonObject{{"success", true}, {"currentConfig", QJsonObject{{"mode", QLatin1String(chosen->mode)}}}});
}

}  // namespace qvs
