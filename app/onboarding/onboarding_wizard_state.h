// The onboarding wizard's state: the four steps, the templates, what the new
// store picked (store types, products, banners, tables), the product search
// and category filter, and the completion that sends the choice and opens
// the store's POS. It draws nothing; the screen shows it.
#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QRgb>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

namespace qv::onboarding {

inline const QString kAllCategories = QStringLiteral("all");
inline const QString kPickStoreType = QStringLiteral("กรุณาเลือกประเภทร้านค้าอย่างน้อย 1 ประเภทเพื่อดำเนินการต่อ");
inline const QString kPickProduct = QStringLiteral("กรุณาเลือกสินค้าอย่างน้อย 1 รายการ");
inline const QString kWizardSignInAgain = QStringLiteral("กรุณาเข้าสู่ระบบใหม่");
inline const QString kBannerFallbackTitle = QStringLiteral("แบนเนอร์ร้านค้า");
inline constexpr int kWizardMaxTables = 500;

struct CategoryFilterEntry {
  QString id, name;
  int count = 0;
  bool operator==(const CategoryFilterEntry& o) const { return id == o.id && name == o.name && count == o.count; }
};

// "฿" and the price: whole numbers bare, others with two decimals.
QString templatePriceLabel(const QVariant& price);

class OnboardingWizardScreenState : public QObject {
  Q_OBJECT
 public:
  explicit OnboardingWizardScreenState(QObject* parent = nullptr);

  int step = 0;
  bool loading = true;
  bool submitting = false;
  QString error;
  // Set through applyFetchedData, which also builds the products' index.
  QList<QVariantMap> storeTypes, products, banners;
  QSet<qint64> selectedStoreTypes;
  QSet<qint64> selectedProducts;
  QStringList selectedBanners;
  int tableCount = 10;
  QString tableCountText = QStringLiteral("10");
  QString searchText;
  QString categoryFilter = kAllCategories;

  // The screen sets these: short messages at the bottom of the window and
  // the end of the completion (the store's POS).
  std::function<void(QString text, QRgb colour, int ms)> showSnack;
  std::function<void(QString brandId)> openPos;
  void setMounted(bool mounted) { mounted_ = mounted; }
  bool mounted() const { return mounted_; }

  int totalAvailableProductsCount() const;
  QList<QVariantMap> availableProducts() const;
  // The same, as positions in products (no copies of the rows).
  QList<int> availableProductRows() const;
  qint64 productIdAt(int row) const { return index_.value(row).id; }
  QList<CategoryFilterEntry> availableCategories() const;
  QList<QVariantMap> availableBanners() const;
  QString selectedBannerUrl() const { return selectedBanners.value(0); }
  int productCountOf(qint64 storeTypeId) const;
  bool bannerSelected(const QVariantMap& banner) const;
  bool allVisibleSelected() const;
  // Goes up with every load (or failed load) of the templates.
  int templatesVersion() const { return templatesVersion_; }

  QCoro::Task<> fetchTemplates();
  void applyFetchedData(QList<QVariantMap> types, QList<QVariantMap> products, QList<QVariantMap> banners);
  void toggleStoreType(qint64 id);
  void autoSelectProductsForTypes();
  void autoSelectBannerForTypes();
  void toggleProduct(qint64 id);
  void toggleAllVisible();
  void toggleBanner(const QVariantMap& banner);
  void setSearch(const QString& text);
  void setCategoryFilter(const QString& id);
  void stepTables(int delta);
  void setTableCount(int count);
  void typeTableCount(const QString& text);
  void clearError();
  // The bottom button: forward a step, or the completion on the last.
  QCoro::Task<> primaryAction();
  // The top bar's back; false when the page itself should close.
  bool back();
  QCoro::Task<> submitOnboarding();
  // The completion's body for the current choice.
  QVariantMap completionBody(const QString& brandId) const;

 signals:
  void changed();
  void stepChanged(int from, int to);

 private:
  void setStep(int next);
  void indexProducts();
  bool visibleAt(int row) const;

  // Each product's parts the filters read, taken once per load: reading them
  // out of the row maps on every keystroke costs more than the match itself.
  struct ProductKey {
    qint64 id = -1;
    std::optional<qint64> type;
    QString category;     // the filter's category (trimmed, or the general one)
    QString nameKey;      // lower-case name, for the search
    QString categoryKey;  // lower-case category as given, for the search
  };
  QList<ProductKey> index_;
  QHash<qint64, int> countByType_;
  int templatesVersion_ = 0;
  bool mounted_ = true;
};

}  // namespace qv::onboarding
