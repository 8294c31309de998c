/*
 * Writes two sets of retail data from built-in lists: the demo store's barcode goods with their
 * categories, and a generated central catalogue. Both paths create the tables first, and both take
 * store barcodes from the same numbering, which is how some catalogue entries match goods in the
 * store. The goods go into products and retail_details, while their categories live in the brand's
 * JSON config. The two guarded entry points look for existing rows before writing; the functions
 * that do the writing do not.
 */
#include "demo_retail.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QDateTime>
#include <QUuid>

#include "db.h"

namespace qvs::demo {

namespace {

QString freshUuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

// The price goes into the products row, while cost and stock go into retail_details under the same
// product id.
struct Good {
  const char* name;
  const char* sku;
  double price, cost;
  int stock;
};

// One master category and its goods. The id is written both to the brand's config and to each
// good's category_id, which ties the two together.
struct Shelf {
  const char* id;
  const char* name;
  std::vector<Good> goods;
};

// Fixed ids, so a script or a test can name a category.
const std::vector<Shelf>& shelves() {
  // Built on the first call and kept. The order matters: a good's place across all shelves gives
  // its barcode and its sort_order, so inserting one in the middle shifts those of the goods after
  // it.
  static const std::vector<Shelf> list{
      {"6a0b7c10-0000-4000-8000-00000000a001",
       "เครื่องดื่ม",
       {{"น้ำดื่มสิงห์ 600 มล.", "BEV-001", 10, 6.5, 48},
        {"น้ำดื่มคริสตัล 1.5 ลิตร", "BEV-002", 15, 9, 24},
        {"โค้ก กระป๋อง 325 มล.", "BEV-003", 17, 12, 36},
        {"เป๊ปซี่ ขวด 1.45 ลิตร", "BEV-004", 30, 22, 12},
        {"ชาเขียวโออิชิ 500 มล.", "BEV-005", 20, 14, 30},
        {"กาแฟกระป๋องเบอร์ดี้ 180 มล.", "BEV-006", 15, 10, 40},
        {"นมจืดเมจิ 830 มล.", "BEV-007", 48, 38, 10},
        {"น้ำส้มทิปโก้ 1 ลิตร", "BEV-008", 55, 42, 8},
        {"โซดาสิงห์ 325 มล.", "BEV-009", 12, 8, 60},
        {"เครื่องดื่มเกลือแร่ 500 มล.", "BEV-010", 18, 12, 20}}},
      {"6a0b7c10-0000-4000-8000-00000000a002",
       "ขนมขบเคี้ยว",
       {{"มันฝรั่งทอดกรอบ รสดั้งเดิม 50 ก.", "SNK-001", 30, 21, 25},
        {"ข้าวเกรียบกุ้ง 60 ก.", "SNK-002", 20, 13, 30},
        {"ถั่วลิสงอบเกลือ 40 ก.", "SNK-003", 15, 9, 40},
        {"คุกกี้ช็อกโกแลตชิป 100 ก.", "SNK-004", 35, 24, 18},
        {"เวเฟอร์รสวานิลลา 150 ก.", "SNK-005", 25, 17, 22},
        {"สาหร่ายอบกรอบ 32 ก.", "SNK-006", 29, 20, 26},
        {"ขนมปังกรอบเนยสด 120 ก.", "SNK-007", 22, 15, 14},
        {"ลูกอมรสมินต์ 20 เม็ด", "SNK-008", 10, 6, 50},
        {"ช็อกโกแลตนม 45 ก.", "SNK-009", 25, 18, 30},
        {"ป๊อปคอร์นรสเนย 80 ก.", "SNK-010", 35, 23, 16}}},
      {"6a0b7c10-0000-4000-8000-00000000a003",
       "ของใช้ในบ้าน",
       {{"กระดาษทิชชู่ 6 ม้วน", "HOM-001", 89, 65, 12},
        {"น้ำยาล้างจาน 550 มล.", "HOM-002", 39, 27, 20},
        {"สบู่ก้อน 70 ก.", "HOM-003", 15, 9, 40},
        {"ยาสีฟัน 150 ก.", "HOM-004", 59, 42, 18},
        {"แปรงสีฟัน ขนนุ่ม", "HOM-005", 35, 20, 24},
        {"ผงซักฟอก 800 ก.", "HOM-006", 79, 58, 10},
        {"ถุงขยะสีดำ 30 ใบ", "HOM-007", 45, 30, 15},
        {"ไฟแช็ก", "HOM-008", 12, 7, 60},
        {"ถ่านไฟฉาย AA 4 ก้อน", "HOM-009", 65, 45, 20},
        {"ปากกาลูกลื่น สีน้ำเงิน", "HOM-010", 10, 5, 100}}},
  };
  return list;
}

// The store's barcodes: 885 (the Thai prefix), then a running number.
QString storeBarcode(int i) { return ean13(QStringLiteral("8851234%1").arg(10000 + i, 5, 10, QLatin1Char('0'))); }

}  // namespace

// Digits at even indexes count once, those at odd indexes three times. For 885123410000 the sum is
// 58, so the check digit is 2 and the code 8851234100002. The outer % 10 turns a 10 into 0 when
// the sum is a multiple of ten. Fewer than 12 digits give a code shorter than 13.
QString ean13(const QString& digits) {
  int sum = 0;
  for (int i = 0; i < 12 && i < digits.size(); ++i) sum += digits[i].digitValue() * (i % 2 ? 3 : 1);
  return digits.left(12) + QString::number((10 - sum % 10) % 10);
}

// Existing tables are left as they are, so a column added here does not reach a database that
// already has them. The key of admin_product_imports allows one row for a brand and product
// together.
void retailSchema(Db& db) {
  db.exec(QStringLiteral(
      "CREATE TABLE IF NOT EXISTS retail_details (product_id TEXT PRIMARY KEY REFERENCES products(id), "
      "cost_price REAL DEFAULT 0, stock REAL DEFAULT 0, description TEXT);"
      "CREATE TABLE IF NOT EXISTS admin_products (id TEXT PRIMARY KEY, position INTEGER NOT NULL, name TEXT, "
      "barcode TEXT, sku TEXT, description TEXT, image_url TEXT, price REAL, cost_price REAL, "
      "is_pack INTEGER DEFAULT 0, import_count INTEGER DEFAULT 0);"
      "CREATE TABLE IF NOT EXISTS admin_product_imports (brand_id TEXT NOT NULL, product_id TEXT NOT NULL, "
      "created_at TEXT, PRIMARY KEY (brand_id, product_id));"));
}

void writeCentralCatalogue(Db& db, int n, const QStringList& shared) {
  retailSchema(db);
  // Old entries go first, so a repeat does not pile up. The new rows get fresh ids; position and
  // sku are what stay the same from one run to the next.
  db.run(QStringLiteral("DELETE FROM admin_products"));
  static const char* const kBases[] = {"น้ำดื่มตราช้าง 600 มล.",    "น้ำแร่ธรรมชาติ 500 มล.", "ชาเขียวน้ำผึ้งมะนาว 420 มล.",
                                       "กาแฟเย็นกระป๋อง 180 มล.", "นมเปรี้ยวรสส้ม 85 มล.",  "น้ำอัดลมรสองุ่น 325 มล.",
                                       "บะหมี่กึ่งสำเร็จรูป รสหมูสับ",  "โจ๊กคัพ รสหมู",          "ปลากระป๋องในซอสมะเขือเทศ",
                                       "ข้าวหอมมะลิ 5 กก.",       "น้ำมันพืช 1 ลิตร",        "น้ำปลาแท้ 700 มล.",
                                       "ซอสหอยนางรม 300 มล.",   "น้ำตาลทรายขาว 1 กก.",  "มันฝรั่งแผ่นทอด รสบาร์บีคิว",
                                       "ขนมปังแซนด์วิช",           "สบู่เหลวอาบน้ำ 500 มล.", "แชมพูสระผม 340 มล.",
                                       "ผ้าอ้อมสำเร็จรูป ไซซ์ M",    "ทิชชู่เปียก 20 แผ่น",      "ถุงมือยาง ขนาดกลาง",
                                       "ถ่านอัลคาไลน์ AAA",        "เทปใส 1 นิ้ว",          "สมุดปกอ่อน 60 แผ่น"};
  // Taken from the array, so the list can grow without a second edit. With 24 bases, a multiple of
  // both 3 and 6, a given base is always a single, always a marked pack or always a pack by name.
  constexpr int kBaseCount = int(sizeof(kBases) / sizeof(kBases[0]));
  // Pack names by every rule a reader of the catalogue knows.
  static const char* const kPackNames[] = {"%1 แพ็ค 6",  "%1 x12",   "%1 × 6",   "%1 *24",    "%1 ยกลัง",
                                           "%1 PACK 4", "%1 แพ็ก 3", "%1 ยกโหล", "%1 กล่องใหญ่"};
  constexpr int kPackNameCount = int(sizeof(kPackNames) / sizeof(kPackNames[0]));
  for (int i = 0; i < n; ++i) {
    const QString base = QString::fromUtf8(kBases[i % kBaseCount]);
    // For n = 2000 the packs are i = 2, 5, 8 and so on up to 1997, 666 in all.
    const int kind = i % 3;  // 0, 1 singles; 2 a pack
    // The number goes up each time the bases have been used once: i = 0 to 23 give 1, i = 24 gives
    // 2. This keeps names with the same base apart.
    QString name = QStringLiteral("%1 (รุ่น %2)").arg(base).arg(i / kBaseCount + 1);
    bool flagged = false;
    if (kind == 2) {
      // Packs alternate between the two kinds: i = 2 and 8 are flagged, i = 5 and 11 are known by
      // name only.
      if ((i / 3) % 2 == 0) {
        // Marked as a pack; the name says nothing of it.
        flagged = true;
        name = QStringLiteral("%1 ชุดรวม").arg(name);
      } else {
        // Packs named this way come at every sixth i, so i / 6 steps through the patterns one by
        // one: i = 5 takes the first, i = 11 the second, and after nine they start again.
        name = QString::fromUtf8(kPackNames[(i / 6) % kPackNameCount]).arg(name);
      }
    }
    // The first entries take the shared barcodes. The others start with 8859, where the store's
    // start with 8851, so the two ranges cannot meet: i = 20 gives 8859000000204.
    const QString barcode =
        i < shared.size() ? shared[i] : ean13(QStringLiteral("8859%1").arg(i, 8, 10, QLatin1Char('0')));
    // Singles run from 10 to 199 and packs from 110 to 299. For i = 5 the price is 10 + 35 + 100 =
    // 145, and the cost is 70 percent of it cut to a whole number, 101.
    const double price = 10 + (i * 7) % 190 + (kind == 2 ? 100 : 0);
    db.run(QStringLiteral("INSERT INTO admin_products(id, position, name, barcode, sku, description, image_url, price, "
                          "cost_price, is_pack, import_count) VALUES(?,?,?,?,?,?,?,?,?,?,0)"),
           {freshUuid(), i, name, barcode, QStringLiteral("CTL-%1").arg(i + 1, 5, 10, QLatin1Char('0')),
            QStringLiteral("สินค้าจากแคตตาล็อกกลาง"), QVariant(QMetaType::fromType<QString>()), price,
            double(int(price * 0.7)), flagged ? 1 : 0});
  }
}

// Has no check for earlier goods: a second call would insert all of them again under new ids with
// the same barcodes. seedDemoRetailGoods makes that check.
void seedDemoRetail(Db& db, const QString& brand, const QString& now) {
  retailSchema(db);
  QJsonArray categories;
  int order = 0;
  // Runs on across the shelves and is not reset, so the first snack gets 10 as its sort_order and
  // the eleventh store barcode.
  int made = 0;
  // sort_order is each good's 0-based place in the store's list of goods
  // (the editor shows it plus one as the position).
  for (const Shelf& s : shelves()) {
    categories.append(QJsonObject{{"id", QString::fromLatin1(s.id)},
                                  {"name", QString::fromUtf8(s.name)},
                                  {"sort_order", order++},
                                  {"is_active", true}});
    for (const Good& g : s.goods) {
      const QString id = freshUuid();
      const QString barcode = storeBarcode(made);
      db.run(QStringLiteral("INSERT INTO products(id, brand_id, category_id, barcode, sku, name, price, options, "
                            "is_available, item_type, sort_order, created_at) VALUES(?,?,?,?,?,?,?,?,?,?,?,?)"),
             {id, brand, QString::fromLatin1(s.id), barcode, QString::fromLatin1(g.sku), QString::fromUtf8(g.name),
              g.price, QStringLiteral("[]"), 1, QStringLiteral("retail"), made, now});
      // Follows the products row because product_id refers to it.
      db.run(QStringLiteral("INSERT INTO retail_details(product_id, cost_price, stock, description) VALUES(?,?,?,?)"),
             {id, g.cost, g.stock, QVariant(QMetaType::fromType<QString>())});
      ++made;
    }
  }
  const QVariantMap row = db.one(QStringLiteral("SELECT config FROM brands WHERE id = ?"), {brand});
  // The config is read, changed and written back whole, so the brand's other settings are kept and
  // only master_categories is replaced. Text that is missing or not a JSON object gives an empty
  // object to start from.
  QJsonObject config = QJsonDocument::fromJson(row.value("config").toString().toUtf8()).object();
  config.insert(QStringLiteral("master_categories"), categories);
  db.run(QStringLiteral("UPDATE brands SET config = ? WHERE id = ?"),
         {QString::fromUtf8(QJsonDocument(config).toJson(QJsonDocument::Compact)), brand});
}

// Counts from 0 as seedDemoRetail does, so entry i is the barcode of good i. It works from the
// numbering alone and needs no goods in the database.
QStringList demoStoreBarcodes(int n) {
  QStringList out;
  for (int i = 0; i < n; ++i) out << storeBarcode(i);
  return out;
}

void seedCentralCatalogue(Db& db) {
  retailSchema(db);
  // One row is enough to leave the catalogue untouched. The 20 shared barcodes belong to the first
  // two shelves, ten drinks and ten snacks.
  if (db.one(QStringLiteral("SELECT COUNT(*) AS n FROM admin_products")).value("n").toLongLong() == 0)
    writeCentralCatalogue(db, 2000, demoStoreBarcodes(20));
}

// Any retail product of the brand counts, not just the demo goods, so a store with one of its own
// gets none of these.
int seedDemoRetailGoods(Db& db, const QString& brand) {
  retailSchema(db);
  if (db.one(QStringLiteral("SELECT COUNT(*) AS n FROM products WHERE brand_id = ? AND item_type = 'retail'"), {brand})
          .value("n")
          .toLongLong() > 0)
    return 0;
  // Goods, details and the changed config are committed together, after the last write.
  Transaction tx(db);
  seedDemoRetail(db, brand, QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
  tx.commit();
  // Three shelves of ten goods; this number has to follow any change to the list in shelves().
  return 30;
}

}  // namespace qvs::demo
