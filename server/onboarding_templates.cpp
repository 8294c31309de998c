/*
 * Holds the built-in starter catalogue for a new shop, namely store types with sample products and
 * banners plus a small set of stock photos, and derives the relative picture path for each entry.
 * The tables are constant data, and the path functions turn a slug, position or id into a file
 * name. pictures() walks the same tables through those functions, so the list of images and the
 * paths computed elsewhere for an entry agree. No path is stored in the tables, which means that
 * editing a slug, an id or the order of entries renames files.
 */
#include "onboarding_templates.h"

namespace qvs::templates {

// The table is a function-local static, built on the first call and then shared, so the returned
// reference stays valid until program exit and repeated calls cost nothing. Initialisation is
// thread-safe under C++11 rules.
const std::vector<StoreType>& storeTypes() {
  // Entries are filled by position, so values must follow the member order of the struct. A
  // product's place in its list becomes its picture number: inserting one before "ลาเต้" in the
  // cafe list would move that drink from product-03.jpg to product-04.jpg, whereas appending
  // leaves existing names alone. Banners behave the same way.
  static const std::vector<StoreType> kTypes = {
      {1,
       "cafe",
       "ร้านกาแฟ / คาเฟ่",
       "2615",
       "#F3E3D3",
       {{"เอสเพรสโซ่", "กาแฟ", 45, "2615", true},
        {"อเมริกาโน่", "กาแฟ", 50, "1f9ca", true},
        {"ลาเต้", "กาแฟ", 55, "1f95b", true},
        {"คาปูชิโน่", "กาแฟ", 55, "2615", false},
        {"มอคค่า", "กาแฟ", 60, "1f36b", false},
        {"คาราเมลมัคคิอาโต้", "กาแฟ", 65, "1f36e", false},
        {"ชาไทย", "ชาและนม", 45, "1f9cb", true},
        {"ชาเขียวมัทฉะ", "ชาและนม", 55, "1f375", false},
        {"ชามะนาว", "ชาและนม", 40, "1f34b", false},
        {"โกโก้", "ชาและนม", 50, "1f36b", false},
        {"นมสดคาราเมล", "ชาและนม", 50, "1f95b", false},
        {"ชาพีช", "ชาและนม", 50, "1f351", false},
        {"น้ำผึ้งมะนาว", "น้ำผลไม้และปั่น", 45, "1f36f", false},
        {"สมูทตี้สตรอว์เบอร์รี", "น้ำผลไม้และปั่น", 65, "1f353", false},
        {"ครัวซองต์", "เบเกอรี่", 55, "1f950", false},
        {"บราวนี่", "เบเกอรี่", 65, "1f36b", false}},
       {{"กาแฟแก้วโปรด หอมกรุ่นทุกเช้า", "2615"}, {"ชาไทยเย็นฉ่ำ", "1f9cb"}, {"เบเกอรี่อบใหม่ทุกวัน", "1f950"}}},
      {2,
       "made-to-order",
       "ร้านอาหารตามสั่ง",
       "1f373",
       "#FDE7C8",
       {{"ข้าวผัดกะเพราหมูสับ", "อาหารจานเดียว", 60, "1f373", true},
        {"ข้าวผัดปู", "อาหารจานเดียว", 80, "1f980", false},
        {"ผัดไทยกุ้งสด", "อาหารจานเดียว", 80, "1f990", true},
        {"ข้าวไข่เจียว", "อาหารจานเดียว", 40, "1f95a", false},
        {"ข้าวผัดหมู", "อาหารจานเดียว", 55, "1f35b", false},
        {"ข้าวหมูทอดกระเทียม", "อาหารจานเดียว", 60, "1f356", false},
        {"ผัดซีอิ๊ว", "อาหารจานเดียว", 60, "1f35d", false},
        {"ราดหน้า", "อาหารจานเดียว", 60, "1f35c", false},
        {"ต้มยำกุ้ง", "กับข้าว", 120, "1f372", true},
        {"แกงเขียวหวานไก่", "กับข้าว", 70, "1f35b", false},
        {"ผัดผักรวม", "กับข้าว", 60, "1f966", false},
        {"สุกี้แห้งทะเล", "กับข้าว", 85, "1f372", false},
        {"ไข่ดาว", "ของเพิ่ม", 10, "1f373", false},
        {"น้ำเปล่า", "เครื่องดื่ม", 10, "1f4a7", false},
        {"น้ำอัดลม", "เครื่องดื่ม", 20, "1f964", false},
        {"ชาเย็น", "เครื่องดื่ม", 35, "1f9cb", false}},
       {{"อาหารตามสั่ง ร้อนๆ ทำใหม่ทุกจาน", "1f373"}, {"ต้มยำกุ้งน้ำข้น", "1f372"}}},
      {3,
       "noodles",
       "ร้านก๋วยเตี๋ยว",
       "1f35c",
       "#FFE4E1",
       {{"ก๋วยเตี๋ยวเรือหมู", "ก๋วยเตี๋ยว", 50, "1f35c", true},
        {"ก๋วยเตี๋ยวเรือเนื้อ", "ก๋วยเตี๋ยว", 60, "1f35c", false},
        {"เส้นเล็กต้มยำ", "ก๋วยเตี๋ยว", 55, "1f35c", true},
        {"เส้นใหญ่น้ำใส", "ก๋วยเตี๋ยว", 50, "1f35c", false},
        {"บะหมี่เกี๊ยว", "ก๋วยเตี๋ยว", 55, "1f95f", false},
        {"เย็นตาโฟ", "ก๋วยเตี๋ยว", 55, "1f35c", false},
        {"ก๋วยเตี๋ยวไก่ตุ๋น", "ก๋วยเตี๋ยว", 60, "1f357", false},
        {"ก๋วยจั๊บ", "ก๋วยเตี๋ยว", 50, "1f963", false},
        {"ข้าวมันไก่", "ข้าว", 50, "1f35a", true},
        {"ข้าวหมูแดง", "ข้าว", 55, "1f356", false},
        {"เกี๊ยวทอด", "ของทานเล่น", 40, "1f95f", false},
        {"ลูกชิ้นทอด", "ของทานเล่น", 35, "1f362", false},
        {"หมูสะเต๊ะ", "ของทานเล่น", 60, "1f362", false},
        {"ชาดำเย็น", "เครื่องดื่ม", 25, "1f9cb", false},
        {"น้ำเก๊กฮวย", "เครื่องดื่ม", 20, "1f375", false},
        {"น้ำลำไย", "เครื่องดื่ม", 20, "1f964", false}},
       {{"ก๋วยเตี๋ยวเรือ น้ำข้นเข้มข้น", "1f35c"}, {"บะหมี่เกี๊ยวกุ้ง", "1f95f"}}},
      {4,
       "bakery",
       "ร้านเบเกอรี่",
       "1f950",
       "#FBDDE6",
       {{"ครัวซองต์เนยสด", "ขนมปัง", 55, "1f950", true},
        {"บาแก็ต", "ขนมปัง", 60, "1f956", false},
        {"เพรทเซล", "ขนมปัง", 45, "1f968", false},
        {"ขนมปังปิ้งสังขยา", "ขนมปัง", 49, "1f35e", false},
        {"ชีสเค้ก", "เค้ก", 85, "1f370", true},
        {"บราวนี่", "เค้ก", 65, "1f36b", false},
        {"คัพเค้ก", "เค้ก", 45, "1f9c1", false},
        {"เค้กวันเกิด 1 ปอนด์", "เค้ก", 450, "1f382", false},
        {"โดนัท", "ขนมหวาน", 35, "1f369", false},
        {"คุกกี้ช็อกโกแลตชิป", "ขนมหวาน", 30, "1f36a", true},
        {"พายสับปะรด", "ขนมหวาน", 40, "1f967", false},
        {"แพนเค้ก", "ขนมหวาน", 79, "1f95e", false},
        {"วาฟเฟิล", "ขนมหวาน", 75, "1f9c7", false},
        {"ไอศกรีมกะทิ", "ขนมหวาน", 45, "1f368", false},
        {"ลาเต้เย็น", "เครื่องดื่ม", 55, "1f95b", false},
        {"ชาไทยเย็น", "เครื่องดื่ม", 45, "1f9cb", false}},
       {{"เค้กชิ้นโปรด หวานกำลังดี", "1f370"}, {"ครัวซองต์เนยสดอบใหม่", "1f950"}, {"คุกกี้ทำมือ", "1f36a"}}},
      {5,
       "minimart",
       "มินิมาร์ท / ร้านขายของชำ",
       "1f3ea",
       "#E3E8F8",
       {{"น้ำดื่ม 600 มล.", "เครื่องดื่ม", 10, "1f4a7", true},
        {"นมกล่อง", "เครื่องดื่ม", 15, "1f95b", false},
        {"น้ำผลไม้กล่อง", "เครื่องดื่ม", 20, "1f9c3", false},
        {"กาแฟกระป๋อง", "เครื่องดื่ม", 25, "2615", false},
        {"มันฝรั่งทอด", "ขนมขบเคี้ยว", 20, "1f35f", true},
        {"ถั่วลิสงอบ", "ขนมขบเคี้ยว", 25, "1f95c", false},
        {"ลูกอม", "ขนมขบเคี้ยว", 5, "1f36c", false},
        {"อมยิ้ม", "ขนมขบเคี้ยว", 5, "1f36d", false},
        {"ป๊อปคอร์น", "ขนมขบเคี้ยว", 35, "1f37f", false},
        {"บะหมี่กึ่งสำเร็จรูป", "อาหารแห้ง", 7, "1f35c", true},
        {"ปลากระป๋อง", "อาหารแห้ง", 25, "1f96b", false},
        {"ข้าวกล่องพร้อมทาน", "อาหารแห้ง", 39, "1f371", false},
        {"ไข่ไก่ แพ็ค 10 ฟอง", "อาหารแห้ง", 45, "1f95a", false},
        {"สบู่ก้อน", "ของใช้", 20, "1f9fc", false},
        {"กระดาษทิชชู่", "ของใช้", 25, "1f9fb", false},
        {"โลชั่น", "ของใช้", 89, "1f9f4", false}},
       {{"ของใช้ครบ ใกล้บ้านคุณ", "1f6d2"}, {"เครื่องดื่มเย็นๆ พร้อมเสิร์ฟ", "1f4a7"}}},
  };
  return kTypes;
}

const std::vector<PhotoCategory>& photoCategories() {
  // The ids here are what the second value of each entry in photos() refers to; nothing checks the
  // link, so change both together.
  static const std::vector<PhotoCategory> kCategories = {{1, "อาหารไทย"}, {2, "เครื่องดื่ม"}};
  return kCategories;
}

const std::vector<Photo>& photos() {
  // The first value is the id that photoPath() puts in the file name, so it must be unique, but
  // entries can be reordered without renaming pictures.
  static const std::vector<Photo> kPhotos = {
      {1, 1, "ข้าวมันไก่", 50, "1f35a"},    {2, 1, "ข้าวหมูแดง", 55, "1f356"}, {3, 1, "ยำรวมมิตร", 60, "1f957"},
      {4, 1, "ต้มยำรวมมิตร", -1, "1f372"}, {5, 2, "ชาเย็น", 35, "1f9cb"},    {6, 2, "น้ำมะพร้าว", 40, "1f965"},
      {7, 2, "น้ำแตงโมปั่น", 45, "1f349"},  {8, 2, "กาแฟเย็น", 45, "1f964"},
  };
  return kPhotos;
}

// The slug doubles as a directory name. fromLatin1 maps each byte to one character, so slugs must
// stay ASCII; the Thai names would come out garbled this way.
QString typeIconPath(const StoreType& t) {
  return QStringLiteral("templates/%1/icon.png").arg(QString::fromLatin1(t.slug));
}

// Takes the zero-based position in t.products and does not check it against the list size.
QString productPicturePath(const StoreType& t, int index) {
  // File numbers start at 1 and are zero-padded to two digits: index 0 of the cafe gives
  // templates/cafe/product-01.jpg and index 15 gives product-16.jpg. Two is a minimum width, so
  // index 99 would give product-100.jpg.
  return QStringLiteral("templates/%1/product-%2.jpg")
      .arg(QString::fromLatin1(t.slug))
      .arg(index + 1, 2, 10, QChar('0'));
}

// Also takes a zero-based index, but without padding: index 0 gives banner-1.jpg, not
// banner-01.jpg.
QString bannerPicturePath(const StoreType& t, int index) {
  return QStringLiteral("templates/%1/banner-%2.jpg").arg(QString::fromLatin1(t.slug)).arg(index + 1);
}

QString photoPath(const Photo& p) { return QStringLiteral("templates/photo/picture-%1.jpg").arg(p.id); }

// Builds a fresh list on each call, grouped by store type as icon, products, then banners, with
// the stock photos and their banner last. The cafe contributes 1 + 16 + 3 = 20 entries.
QList<TemplatePicture> pictures() {
  QList<TemplatePicture> out;
  for (const StoreType& t : storeTypes()) {
    // One background colour serves all pictures of a store type.
    const QString tile = QString::fromLatin1(t.tile);
    out.append({typeIconPath(t), QString::fromLatin1(t.emoji), tile});
    // The size is cast to int because the path helpers take an int index, which also avoids a
    // signed/unsigned comparison. No width or height is given here, so the defaults of
    // TemplatePicture apply, as for the icon.
    for (int i = 0; i < int(t.products.size()); ++i)
      out.append({productPicturePath(t, i), QString::fromLatin1(t.products[size_t(i)].emoji), tile});
    // Banners need the explicit banner dimensions, unlike the icon and products above.
    for (int i = 0; i < int(t.banners.size()); ++i)
      out.append({bannerPicturePath(t, i), QString::fromLatin1(t.banners[size_t(i)].emoji), tile, kBannerWidth,
                  kBannerHeight});
  }
  // Stock photos belong to no store type and carry no tile colour, so they share a fixed one.
  for (const Photo& p : photos()) out.append({photoPath(p), QString::fromLatin1(p.emoji), QStringLiteral("#FEF3C7")});
  // This banner has no table entry, so its path, emoji and colour are given directly.
  out.append({QString::fromLatin1(kPhotoBannerFile), QStringLiteral("1f371"), QStringLiteral("#FEF3C7"), kBannerWidth,
              kBannerHeight});
  return out;
}

}  // namespace qvs::templates
