// The dashboard's two stock sections: the product stock (banner, six KPIs,
// units sold a day, best sellers and the goods low or out of stock) and the
// ingredients (six KPIs, recipe usage by product and by ingredient, top
// consumed, waste, consumption a day, low stock). Each shows the report the
// dashboard hands it; its page numbers and view live in a state the
// dashboard keeps across its rebuilds, so a new report resets none of them.
#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>
#include <QWidget>
#include <QColor>
#include <functional>
#include <memory>

#include "ui/widgets/form_kit.h"

class QVBoxLayout;

namespace qv::dashboard {

struct KpiCardData;

// The look of the dashboard's card heads on the kit's header: a cut title in
// the given look over a cut line in grey, the tile centred, the trailing
// part at the top (endTop) or centred.
ui::form::HeaderLook cardHeadLook(const ui::form::TextLook& title, int spacing, int textSpacing, bool endTop = false);

namespace inventory_texts {
inline const QString kViewAllPrefix = QStringLiteral("ดูทั้งหมด (");
}  // namespace inventory_texts

// The heading banner of a section: its symbol on a tint, title over a
// subtitle, and the period's badge.
class DashboardSectionBanner : public QWidget {
 public:
  DashboardSectionBanner(const QString& icon, QRgb iconColour, QRgb iconTile, const QString& title,
                         const QString& subtitle, const QString& badge, QRgb badgeFill, QRgb badgeInk,
                         QWidget* parent = nullptr);
  void setTexts(const QString& subtitle, const QString& badge);
};

// The pager under a five-row card: nothing (a zero-size box) for 5 rows or
// fewer; the callback gets the new page.
QWidget* buildPaginationBar(QRgb accent, int page, std::function<void(int)> onPage, int total);
// Shows another page on a bar from buildPaginationBar (its texts and
// buttons), in place.
void setPaginationBarPage(QWidget* bar, int page);
// The same for another number of items (a bar that was built for more
// than five).
void setPaginationBarTotal(QWidget* bar, int page, int total);
// "ดูทั้งหมด (N)" with a forward arrow: padded with a tint under the
// pointer, or bare (a flat text link).
QWidget* buildHeaderViewAllButton(QRgb colour, std::function<void()> onTap, int count, bool bare = false);
void setHeaderViewAllCount(QWidget* link, int count);
QWidget* buildEmptySectionCard(const QString& icon, const QString& message, const QString& title);

// What a built section keeps to show another report in place.
struct SectionParts;
// What a card of five-row pages or of daily columns is (inventory_sections.cpp).
struct PagedCard;
struct DailyCard;

// What tells the two sections apart above their cards: the loading text and
// the banner (its symbol on a tint, title, subtitle alone or after the
// period's label, and the badge's symbol, text without a label and tint).
struct SectionLook {
  QString loading;
  QString icon;
  QRgb iconInk, iconTile;
  QString title;
  QString subtitle, subtitleAfterLabel;
  QString badgeSymbol, badgeText;
  QRgb badgeFill, badgeInk;
};

struct ProductsSectionState {
  int topPage = 0;
  int lowStockPage = 0;
  int kpiIndex = 0;
};

struct IngredientsSectionState {
  QString usageView = QStringLiteral("by_product");
  int byProductPage = 0;
  int byIngredientPage = 0;
  int topConsumedPage = 0;
  int wastePage = 0;
  int lowStockPage = 0;
  int kpiIndex = 0;
};

// Bar heights of the daily cards: full × (value ÷ scale) kept within 8 %..100 %.
double dailyBarHeight(double value, double scale, double full);

// What both stock sections are: the report shown, at one width, under a
// banner and a strip of KPI tiles. A new report of the same width is shown
// in place: the banner and tiles take the new texts and each section's
// cards are refilled; the whole body is built again only when its shape (the
// loading view, or which cards there are) changes.
class StockReportSection : public QWidget {
  Q_OBJECT
 public:
  void setReport(QVariantMap report, bool loading, QString periodLabel);

 protected:
  StockReportSection(const SectionLook& look, QVariantMap report, bool wide, bool loading, QString periodLabel,
                     int width, QWidget* parent);
  // The loading view, or the banner, the tiles and then the section's cards.
  // Called by each section's constructor (not this one: it is virtual work).
  void build();

  virtual QString shape() const = 0;
  virtual QList<KpiCardData> kpis() const = 0;
  virtual int* kpiIndex() = 0;
  virtual void buildCards(QVBoxLayout* column) = 0;
  virtual void refillCards(SectionParts& parts) = 0;

  // A card of five-row pages (the page in *page), or its stand-in without
  // rows, recorded in parts_ under its key with shape; middle adds what
  // stands between its heading and its rows.
  QWidget* buildPagedCard(const PagedCard& card, const QList<QVariantMap>& rows, int* page, const QString& shape,
                          const std::function<void(QVBoxLayout*, QWidget*)>& middle = {});
  // Another report's rows on the card, or the card built again when its
  // shape changed.
  void refillPagedCard(SectionParts& parts, const PagedCard& card, const QList<QVariantMap>& rows, int* page,
                       const QString& shape);
  QWidget* buildDailyCard(const DailyCard& card, const QList<QVariantMap>& days);
  void refillDailyCard(SectionParts& parts, const DailyCard& card, const QList<QVariantMap>& days);

  QString subtitle() const;
  QString badge() const;

  const SectionLook& look_;
  QVariantMap report_;
  bool wide_;
  bool loading_;
  QString label_;
  int width_;
  QWidget* body_ = nullptr;
  std::shared_ptr<SectionParts> parts_;
};

class DashboardProductsSection : public StockReportSection {
  Q_OBJECT
 public:
  static inline const QString kLoading = QStringLiteral("กำลังโหลดสถิติคลังสินค้า...");
  static inline const QString kTitle = QStringLiteral("สถิติคลังสินค้า & การตัดสต็อก");
  static inline const QString kTopTitle = QStringLiteral("สินค้าไหนขายดีที่สุด");
  static inline const QString kTopListTitle = QStringLiteral("อันดับสินค้าขายดีทั้งหมด");
  static inline const QString kLowTitle = QStringLiteral("สินค้าสต็อกใกล้หมด / หมดแล้ว");
  static inline const QString kLowListTitle = QStringLiteral("สินค้าใกล้หมด / หมดแล้วทั้งหมด");
  static constexpr double kBarFull = 80;

  DashboardProductsSection(QVariantMap report, bool wide, bool loading, QString periodLabel, int width,
                           ProductsSectionState* state, QWidget* parent = nullptr);

  // A row of the best sellers at rank r (from 0), scaled by q.
  static QWidget* buildTopProductRow(int rank, const QVariantMap& product, double q);
  // Shows another product at another rank in a row from buildTopProductRow;
  // false for a row it cannot reuse (another picture).
  static bool refillTopProductRow(QWidget* row, int rank, const QVariantMap& product, double q);
  static QWidget* buildProductLowStockRow(const QVariantMap& product);
  static bool refillProductLowStockRow(QWidget* row, const QVariantMap& product);

 private:
  // A card whose shape changed (empty, or one page against several) is
  // built again; the others keep their pagers and take the new rows.
  QString shape() const override;
  QList<KpiCardData> kpis() const override;
  int* kpiIndex() override;
  void buildCards(QVBoxLayout* column) override;
  void refillCards(SectionParts& parts) override;

  ProductsSectionState* state_;
};

class DashboardIngredientsSection : public StockReportSection {
  Q_OBJECT
 public:
  static inline const QString kLoading = QStringLiteral("กำลังโหลดสถิติวัตถุดิบและสูตรอาหาร...");
  static inline const QString kTitle = QStringLiteral("สถิติวัตถุดิบ & สูตรอาหาร (Recipes)");
  static inline const QString kUsageTitle = QStringLiteral("สินค้าไหนใช้วัตถุดิบอะไรไปเท่าไร");
  static inline const QString kTopTitle = QStringLiteral("วัตถุดิบที่ถูกใช้ไปเยอะที่สุด");
  static inline const QString kWasteTitle = QStringLiteral("รายงานของเสีย & ชำรุด");
  static inline const QString kLowTitle = QStringLiteral("วัตถุดิบใกล้หมดสต็อก / จุดสั่งซื้อ");
  static inline const QString kDailyTitle = QStringLiteral("แนวโน้มการใช้วัตถุดิบรายวัน");
  static constexpr double kBarFull = 75;

  DashboardIngredientsSection(QVariantMap report, bool wide, bool loading, QString periodLabel, int width,
                              IngredientsSectionState* state, QWidget* parent = nullptr);

  static QString formatNumber(double v);
  static QWidget* buildIngredientLowStockItem(const QVariantMap& entry);
  static QWidget* buildWasteItem(const QVariantMap& entry);
  static QWidget* buildTopConsumedItem(const QVariantMap& entry, double scale);
  static QWidget* buildRecipeProductCard(const QVariantMap& usage);
  static QWidget* buildRecipeIngredientCard(const QVariantMap& usage);
  static QWidget* buildProductThumbnail(const QVariant& url, int size);
  // Refill a row or card of the builders above with another entry; false
  // when it cannot show it (another picture, or lines it lacks).
  static bool refillIngredientLowStockItem(QWidget* row, const QVariantMap& entry);
  static bool refillWasteItem(QWidget* row, const QVariantMap& entry);
  static bool refillTopConsumedItem(QWidget* row, const QVariantMap& entry, double scale);
  static bool refillRecipeProductCard(QWidget* card, const QVariantMap& usage);

 private:
  QString shape() const override;
  QList<KpiCardData> kpis() const override;
  int* kpiIndex() override;
  void buildCards(QVBoxLayout* column) override;
  void refillCards(SectionParts& parts) override;
  QWidget* buildProductIngredientUsageSection(const QVariantMap& usage);

  IngredientsSectionState* state_;
};

}  // namespace qv::dashboard
