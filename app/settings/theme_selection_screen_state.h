// The data behind the theme screen: the store's themes from "/themes" with
// the theme in use and who may change it, the category filter, the grid's
// column rule, the picture link rule and the apply through "/themes/apply". The screen draws the fields below and
// follows changed() and toastRequested(); nothing changes after close().
#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <optional>

#include <qcoro/qcorotask.h>

namespace qv {

struct ShopTheme {
  QString id;
  // The nested theme record ("marketplace_themes"); empty when missing.
  QVariantMap record;
  bool hasRecord = false;

  QString themeMode() const;
  QString slug() const;
  // In capitals; "UNKNOWN THEME" without a name.
  QString displayName() const;
  QString imageUrl() const;
  QString categoryId() const;
};

struct ThemeCategory {
  QString id;
  QString name;
};

struct ThemeGrid {
  int columns;
  int horizontalSpacing;
  int verticalSpacing;
  // A card's width and height for the grid's available width.
  double cardWidth(double width) const;
  double cardHeight(double width) const;
};

class ThemeSelectionScreenState : public QObject {
  Q_OBJECT
 public:
  explicit ThemeSelectionScreenState(QObject* parent = nullptr);

  void open();
  void close();
  bool mounted() const { return mounted_; }

  QCoro::Task<> loadThemes();
  // A card's tap: false when the theme is in use or lacks its id, slug or mode.
  bool canChoose(const ShopTheme& theme) const;
  QCoro::Task<> applyTheme(ShopTheme theme);
  void selectCategory(const QString& id);
  QList<ShopTheme> visibleThemes() const;

  static ThemeGrid gridFor(double width);
  // The preview link of a theme's image_url, on the image host base.
  static QString pictureLink(const QString& imageUrl, const QString& imageHostBase, const QString& backendDomain);
  QString pictureLinkOf(const ShopTheme& theme) const;
  // The host name of the hosted backend, which theme links on it are matched by.
  static QString backendDomain();

  static constexpr int kRequestTimeoutMs = 60000;
  static inline const QString kAll = QStringLiteral("ALL");
  static inline const QString kAllName = QStringLiteral("ALL THEMES");
  static inline const QString kOwnerOnlyMessage = QStringLiteral("เฉพาะเจ้าของร้านเท่านั้นที่เปลี่ยนธีมได้");
  static inline const QString kAppliedMessage = QStringLiteral("เปลี่ยนธีมสำเร็จ!");
  static inline const QString kErrorPrefix = QStringLiteral("เกิดข้อผิดพลาด: ");
  static inline const QString kLoadingMessage = QStringLiteral("กำลังเตรียม POS Quorvane");
  static inline const QString kEmptyMessage = QStringLiteral("ไม่พบธีมในหมวดหมู่นี้");

  bool loading = true;
  QString selectedCategory = kAll;
  QList<ShopTheme> themes;
  QList<ThemeCategory> categories{{kAll, kAllName}};
  QString currentMode = QStringLiteral("standard");
  bool isOwner = false;
  // The theme may be changed from here: the owner, or an account the server
  // lets change it (the page's own permission, "theme").
  bool canApply = false;
  QString imageHostBase;

 signals:
  void changed();
  void toastRequested(const QString& message, bool success);

 private:
  bool mounted_ = true;
};

}  // namespace qv
