#include "demo_catalogue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "onboarding_templates.h"

namespace qvs::demo {

const std::vector<Category>& catalogue() {
  // Coffee: JPEG on the image host, with a 5-letter extension, an upper-case
  // one, one without any and one full link with a query. Tea and milk: WebP
  // under bare names in the public image store. Food: PNG paths. Desserts:
  // full links to both hosts. Snacks: bare PNG names, the broken link and a
  // product without a picture.
  static const std::vector<Category> kMenu = {
      {"กาแฟ",
       "drink",
       "#F3E3D3",
       "2615",
       "demo/categories/coffee.png",
       {{"เอสเพรสโซ่", 45, 55, 65, "2615", Ref::HostPath, "demo/coffee/espresso.jpg", ""},
        {"อเมริกาโน่", 50, 60, 70, "1f9ca", Ref::HostPath, "demo/coffee/americano.jpg", ""},
        {"ลาเต้", 55, 65, 75, "1f95b", Ref::HostPath, "demo/coffee/latte.jpeg", ""},
        {"คาปูชิโน่", 55, 65, 75, "2615", Ref::HostLink, "demo/coffee/cappuccino.jpg", "?v=2"},
        {"มอคค่า", 60, 70, 80, "1f36b", Ref::HostPath, "demo/coffee/mocha", ""},
        {"คาราเมลมัคคิอาโต้", 65, 75, 85, "1f36e", Ref::HostPath, "demo/coffee/caramel-macchiato.JPG", ""},
        {"กาแฟโบราณ", 40, 50, 60, "1fad6", Ref::HostPathImageName, "demo/coffee/old-style.jpg", ""},
        {"เอสเย็น", 55, 65, 75, "1f964", Ref::HostPath, "demo/coffee/iced-espresso.jpg", ""}}},
      {"ชาและนม",
       "drink",
       "#DCEFD8",
       "1f375",
       "demo/categories/tea.png",
       {{"ชาไทย", 45, 55, 65, "1f9cb", Ref::BareName, "demo-thai-tea.webp", ""},
        {"ชาเขียวมัทฉะ", 55, 65, 75, "1f375", Ref::BareName, "demo-matcha.webp", ""},
        {"ชามะนาว", 40, 50, 60, "1f34b", Ref::BareImageName, "demo-lemon-tea.webp", ""},
        {"โกโก้", 50, 60, 70, "1f36b", Ref::BareName, "demo-cocoa.webp", ""},
        {"นมสดคาราเมล", 50, 60, 70, "1f95b", Ref::StoreLink, "demo/tea/caramel-milk.webp", ""},
        {"ชานมไต้หวัน", 55, 65, 75, "1f9cb", Ref::BareName, "demo-taiwan-milk-tea.webp", ""},
        {"นมชมพู", 40, 50, 60, "1f353", Ref::BareName, "demo-pink-milk.webp", ""},
        {"ชาพีช", 50, 60, 70, "1f351", Ref::StoreLink, "demo/tea/peach-tea.webp", ""}}},
      {"อาหารจานเดียว",
       "food",
       "#FDE7C8",
       "1f35b",
       "demo/categories/food.png",
       {{"ข้าวผัดกะเพราหมูสับ", 60, 70, 0, "1f373", Ref::HostPath, "demo/food/kaprao.png", ""},
        {"ข้าวผัดปู", 80, 90, 0, "1f980", Ref::HostPath, "demo/food/crab-fried-rice.png", ""},
        {"ผัดไทยกุ้งสด", 80, 90, 0, "1f990", Ref::HostPath, "demo/food/pad-thai.png", ""},
        {"ข้าวมันไก่", 50, 60, 0, "1f35a", Ref::HostPath, "demo/food/chicken-rice.png", ""},
        {"ข้าวหมูแดง", 55, 65, 0, "1f356", Ref::HostLink, "demo/food/red-pork-rice.png", ""},
        {"ก๋วยเตี๋ยวเรือ", 50, 60, 0, "1f35c", Ref::HostPath, "demo/food/boat-noodles.png", ""},
        {"ข้าวไข่เจียวหมูสับ", 45, 55, 0, "", Ref::None, "", ""},
        {"สุกี้แห้งทะเล", 85, 95, 0, "1f372", Ref::HostPath, "demo/food/suki.png", ""}}},
      {"ของหวาน",
       "food",
       "#FBDDE6",
       "1f370",
       "demo/categories/dessert.png",
       {{"บิงซูสตรอว์เบอร์รี", 129, 0, 0, "1f367", Ref::HostLink, "demo/dessert/bingsu.webp", ""},
        {"ข้าวเหนียวมะม่วง", 89, 0, 0, "1f96d", Ref::HostLink, "demo/dessert/mango-sticky-rice.jpg", ""},
        {"บราวนี่", 65, 0, 0, "1f36b", Ref::StoreLink, "demo/dessert/brownie.png", ""},
        {"ชีสเค้ก", 85, 0, 0, "1f370", Ref::HostLink, "demo/dessert/cheesecake.webp", ""},
        {"ครัวซองต์เนยสด", 55, 0, 0, "1f950", Ref::HostLink, "demo/dessert/croissant.jpg", ""},
        {"วาฟเฟิล", 75, 0, 0, "", Ref::NullText, "", ""},
        {"ไอศกรีมกะทิ", 45, 0, 0, "1f368", Ref::HostLink, "demo/dessert/coconut-ice-cream.webp", ""},
        {"ขนมปังปิ้งสังขยา", 49, 0, 0, "1f35e", Ref::StoreLink, "demo/dessert/custard-toast.jpg", ""}}},
      {"ของทานเล่น",
       "food",
       "#E3E8F8",
       "1f35f",
       "demo/categories/snack.png",
       {{"เฟรนช์ฟรายส์", 59, 79, 0, "1f35f", Ref::BareName, "demo-fries.png", ""},
        {"ไก่ทอด", 79, 99, 0, "1f357", Ref::BareName, "demo-fried-chicken.png", ""},
        {"ปอเปี๊ยะทอด", 59, 0, 0, "1f32f", Ref::BareName, "demo-spring-rolls.png", ""},
        {"ทอดมันกุ้ง", 89, 0, 0, "1f364", Ref::BareImageName, "demo-shrimp-cakes.png", ""},
        {"เกี๊ยวทอด", 49, 0, 0, "", Ref::Broken, "demo/snack/fried-wonton.png", ""},
        {"นักเก็ตไก่", 69, 0, 0, "", Ref::EmptyText, "", ""},
        {"หมูปิ้ง", 40, 0, 0, "1f362", Ref::BareName, "demo-grilled-pork.jpg", ""},
        {"ขนมจีบ", 45, 0, 0, "1f961", Ref::HostPathImageName, "demo/snack/shumai.webp", ""}}},
  };
  return kMenu;
}

static bool drawn(Ref r) { return r != Ref::None && r != Ref::EmptyText && r != Ref::NullText && r != Ref::Broken; }

QList<PictureFile> pictureFiles() {
  QList<PictureFile> out;
  out.append({QString::fromLatin1(kLogoFile), QString::fromLatin1(kLogoEmoji), QString::fromLatin1(kLogoTile)});
  for (const Category& c : catalogue()) {
    out.append({QString::fromLatin1(c.file), QString::fromLatin1(c.emoji), QString::fromLatin1(c.tile)});
    for (const Product& p : c.products)
      if (drawn(p.ref))
        out.append({QString::fromLatin1(p.file), QString::fromLatin1(p.emoji), QString::fromLatin1(c.tile)});
  }
  // The storefront banners of the demo store, 2:1.
  out.append({QStringLiteral("demo/banners/coffee-banner.jpg"), QStringLiteral("2615"), QStringLiteral("#F3E3D3"),
              templates::kBannerWidth, templates::kBannerHeight});
  out.append({QStringLiteral("demo/banners/tea-banner.jpg"), QStringLiteral("1f9cb"), QStringLiteral("#DCEFD8"),
              templates::kBannerWidth, templates::kBannerHeight});
  out.append({QStringLiteral("demo/banners/dessert-banner.jpg"), QStringLiteral("1f370"), QStringLiteral("#FBDDE6"),
              templates::kBannerWidth, templates::kBannerHeight});
  // The six preset staff avatars the staff dialogs offer, on the image host.
  static const char* const kAvatarEmoji[] = {"1f9d1-200d-1f4bc", "1f469-200d-1f4bc", "1f468-200d-1f4bc",
                                             "1f9d1-200d-1f373", "1f469-200d-1f373", "1f468-200d-1f373"};
  for (int n = 1; n <= 6; ++n)
    out.append({QStringLiteral("presets/staff-avatars/avatar-%1.webp").arg(n), QString::fromLatin1(kAvatarEmoji[n - 1]),
                QStringLiteral("#E0F2FE")});
  // The store templates' pictures (type tiles, products, banners, the photo library).
  for (const templates::TemplatePicture& t : templates::pictures())
    out.append({t.path, t.emoji, t.tile, t.width, t.height});
  return out;
}

QString hostLink(const QString& origin, const QString& file) { return origin + QStringLiteral("/images/") + file; }

QString reference(const Product& p, const QString& origin) {
  const QString file = QString::fromLatin1(p.file);
  const QString query = QString::fromLatin1(p.query);
  switch (p.ref) {
    case Ref::None: return {};
    case Ref::EmptyText: return QStringLiteral("");
    case Ref::NullText: return QStringLiteral("null");
    case Ref::BareName:
    case Ref::BareImageName:
    case Ref::HostPath:
    case Ref::HostPathImageName:
    case Ref::Broken: return file;
    case Ref::HostLink: return hostLink(origin, file) + query;
    case Ref::StoreLink: return origin + QStringLiteral("/storage/v1/object/public/images/") + file + query;
  }
  return {};
}

bool referenceInImageName(const Product& p) { return p.ref == Ref::BareImageName || p.ref == Ref::HostPathImageName; }

int installPictures(const QString& source, const QString& imageDir, QStringList* missing) {
  int found = 0;
  const auto copyOne = [&](const QString& rel) {
    const QFileInfo from(QDir(source).filePath(rel));
    if (!from.isFile() || from.size() == 0) return false;
    const QString to = QDir(imageDir).filePath(rel);
    const QFileInfo have(to);
    if (have.isFile() && have.size() == from.size()) return true;
    QDir().mkpath(have.absolutePath());
    QFile in(from.filePath());
    QSaveFile out(to);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly)) return false;
    out.write(in.readAll());
    return out.commit();
  };
  if (source.isEmpty()) {
    if (missing)
      for (const PictureFile& f : pictureFiles()) *missing << f.path;
    return 0;
  }
  for (const PictureFile& f : pictureFiles()) {
    if (copyOne(f.path))
      ++found;
    else if (missing)
      *missing << f.path;
  }
  copyOne(QString::fromLatin1(kLicenceFile));
  return found;
}

}  // namespace qvs::demo
