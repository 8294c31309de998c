// The product area of the sales screen: the search and scan bar, the
// category row and a grid of product cards that can be pulled down to
// refresh. It shows the products in the order given; it neither filters
// nor sorts.
#pragma once

#include <QHash>
#include <QList>
#include <QPixmap>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QWidget>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "pos/widgets/pos_palette.h"

class QLabel;
class QLineEdit;
class QScrollArea;
class QToolButton;

namespace qv::ui {

class CategoryList;
class PosProductImage;
class ReorderDragController;

class ProductCard : public QWidget {
  Q_OBJECT
 public:
  static constexpr qint64 kPressResetMs = 120;
  static constexpr QRgb kSaleRose = ui::scale::kRose500;

  struct Params {
    QVariantMap product;
    QVariantMap priceInfo;
    bool hasDiscount = false;
    std::function<QString(double)> formatMoney;
    bool showImage = true;
    bool showName = true;
    std::function<void()> onTap;
    // Drawn as an empty gap (the card being dragged).
    bool gap = false;
  };

  explicit ProductCard(Params params, QWidget* parent = nullptr);
  void setParams(Params params);

  void handleTap();
  bool pressed() const { return pressed_; }
  QString nameText() const;
  QString priceText() const;
  PosProductImage* image() const { return image_; }
  const QVariantMap& product() const { return params_.product; }
  bool hasDiscount() const { return params_.hasDiscount; }

  // The picture URL of a product: its "image_url", else "image_name", else
  // "image"; full URLs as they are, paths under the image host, bare names
  // under the public image store.
  static QString resolveProductImageUrl(const QVariantMap& product);
  // Name and price sizes for a card width (with or without a picture).
  static std::pair<double, double> textSizes(double cardWidth, bool withImage);
  // The sizes a card draws with: those above, but never below what reads at
  // a counter (the largest name and price sizes); a longer name wraps to
  // its lines and is cut with an ellipsis instead of shrinking.
  static constexpr double kReadableNameSize = 10.5;
  static constexpr double kReadablePriceSize = 11.8;
  static std::pair<double, double> drawnTextSizes(double cardWidth, bool withImage);
  // The fonts this card draws its name and its price with at its width (the
  // price as shrunk to fit its line).
  QFont nameFont() const;
  QFont priceFont() const;

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void hideEvent(QHideEvent*) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  void placeImage();
  void paintCard(QPainter& p);
  QRectF frameRect() const;
  Params params_;
  bool pressed_ = false;
  PosProductImage* image_ = nullptr;
  QPixmap painted_;
  bool paintedStale_ = true;
};

class ProductGrid : public QWidget {
  Q_OBJECT
 public:
  struct Params {
    QList<QVariantMap> categories;
    QString selectedCategoryId = QStringLiteral("ALL");
    std::function<void(const QString&)> onCategorySelected;
    QList<QVariantMap> products;
    std::function<void(const QVariantMap&)> onProductTap;
    std::optional<QString> draggingProductId;
    // Long-press drag of the cards; without onDragStarted no card lifts.
    std::function<void(const QString&)> onDragStarted;
    std::function<void(const QString& dragged, const QString& target)> onLiveReorder;
    // A drop and the end of a drag each call it (one drop may call it twice).
    std::function<void()> onReorderFinished;
    // A drag cancelled with Escape; empty: onReorderFinished is called.
    std::function<void()> onReorderCancelled;
    std::function<void(const QList<QVariantMap>&)> onCategoriesReordered;
    std::function<QVariantMap(const QVariantMap&, const QString&)> priceOf;
    std::function<QString(double)> formatMoney;
    bool showImages = true;
    bool showNames = true;
    // Empty: no camera button.
    std::function<void()> onScanPressed;
    // Empty: the search field is disabled.
    std::function<void(const QString&)> onSearchSubmitted;
    // The field's text lives in the screen state.
    QString searchText;
    std::function<void(const QString&)> onSearchEdited;
    std::function<QCoro::Task<>()> onRefresh;
    // The barcode scanner's status chip beside the field.
    struct ScannerChip {
      bool shown = false;
      // The keyboard-type mode ("HID"); else the Bluetooth LE mode ("BLE").
      bool keyboardMode = false;
      bool connected = false;
      QString deviceName;
      // Empty: the chip only shows the status (no settings page to open).
      std::function<void()> onTap;
    } scannerChip;
    std::function<void()> onQuickAdd;
    QString productSize = QStringLiteral("normal");
    double screenWidth = 1280;
  };

  struct Geometry {
    double inset = 16;
    double gap = 8;
    double rowGap = 8;
    double bottomInset = 24;
    double maxTile = 125;
    double shape = 0.73;
    int columns = 1;
    double tileWidth = 0;
    double tileHeight = 0;
    QPointF offset(int index) const;
  };
  static Geometry geometryFor(double availableWidth, bool wide, const QString& productSize, bool showImages);

  static constexpr int kPullToRefreshPx = 70;
  static constexpr qint64 kLongPressMs = 450;

  explicit ProductGrid(QWidget* parent = nullptr);
  ~ProductGrid() override;
  void setParams(Params params);

  // What the pull-down gesture does: runs onRefresh once, showing the
  // indicator until it completes.
  void triggerRefresh();
  bool refreshing() const { return refreshing_; }

  CategoryList* categoryList() const { return categories_; }
  QLineEdit* searchField() const { return search_; }
  QToolButton* scannerChip() const { return chip_; }
  // The chip's label and tooltip for a state and screen width.
  static QString scannerChipLabel(const Params::ScannerChip& chip, bool wide);
  static QString scannerChipTooltip(const Params::ScannerChip& chip);
  QWidget* searchBar() const { return searchBar_; }
  QWidget* cameraButton() const;
  // The products anchor: the first card, or the empty area.
  QWidget* productsAnchor() const;
  QWidget* emptyArea() const { return empty_; }
  bool showsEmptyArea() const;
  Geometry geometry() const { return geometry_; }
  // Cards built now (those in view), by product index.
  QList<ProductCard*> builtCards() const;
  ProductCard* cardAt(int index) const;
  QScrollArea* scrollArea() const { return scroll_; }
  ReorderDragController* dragController() const { return drag_; }
  // The layout place of the card at index (canvas coordinates), where it
  // rests once any slide has ended.
  QPointF layoutPlace(int index) const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  void relayout();
  void layoutTiles();
  QCoro::Task<> runRefresh();
  QString identityOf(int index) const;

  Params params_;
  Geometry geometry_;
  QWidget* searchBar_;
  QLineEdit* search_;
  QToolButton* camera_;
  QToolButton* chip_;
  CategoryList* categories_;
  QScrollArea* scroll_;
  QWidget* canvas_;
  QWidget* empty_;
  QLabel* refreshIndicator_;
  ReorderDragController* drag_ = nullptr;
  QHash<QString, QPointer<ProductCard>> cards_;
  QList<QString> identities_;
  bool refreshing_ = false;
  std::optional<double> pullStartY_;
};

}  // namespace qv::ui
