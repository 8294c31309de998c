// The sales dashboard screen (route "/dashboard", drawer entry
// "dashboard"): the page frame with its period label and sync badge, the
// loading, error and content states, the period pills and the date range
// picker, the six metric cards, the ranked and hourly sections and the
// hand-overs to the table list and the receipt history. The screen draws
// DashboardScreenState on every change: in the same arrangement it keeps its
// column and pills and builds again only the blocks whose figures changed;
// a new arrangement, the loading or the error page builds the body anew.
// F5 and the header's refresh button stand for the pull gesture.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "dashboard/dashboard_screen_state.h"
#include "dashboard/widgets/inventory_sections.h"

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace qv::ui {
class ResponsivePageShell;
class Tween;
}  // namespace qv::ui

namespace qv::dashboard {

// The metric cards' narrow strip (dashboard_cards.cpp): pages 0.9 of its
// width, moved by drags, chevrons and dots, each page's card at a scale and
// an opacity by its distance from the shown position.
class MetricStrip : public QWidget {
 public:
  static constexpr qint64 kMoveMs = 300;
  // shown: where the pages were last shown, in pages (negative: nowhere
  // yet); the strip starts there, moves to page over moveMs and keeps it
  // up to date.
  MetricStrip(QList<QWidget*> pages, int page, double* shown, qint64 moveMs, std::function<void(int)> onPage,
              QWidget* parent = nullptr);
  // The position the pages are shown at, in pages (the ends' clamp applied).
  double controllerPosition() const;
  bool moving() const;
  double scaleOf(int page) const;
  double opacityOf(int page) const;

 protected:
  void resizeEvent(QResizeEvent*) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  double pageWidth() const;
  double offsetAt(double position) const;
  void setPosition(double position);
  void moveTo(int page, qint64 ms);
  void place();
  QList<QWidget*> pages_;
  int page_;
  double* shown_;
  std::function<void(int)> onPage_;
  ui::Tween* tween_ = nullptr;
  double position_ = 0, from_ = 0, to_ = 0;
  double dragFrom_ = -1;
  double dragStart_ = 0;
};

class DashboardScreen : public QWidget {
  Q_OBJECT
 public:
  static inline const QString kTitle = QStringLiteral("ภาพรวมร้าน");
  static inline const QString kLoadingText = QStringLiteral("กำลังโหลดข้อมูลแดชบอร์ด...");
  static inline const QString kRetryText = QStringLiteral("ลองใหม่อีกครั้ง");
  static inline const QString kSyncingText = QStringLiteral("กำลังซิงค์...");
  static inline const QString kPendingPrefix = QStringLiteral("ค้างซิงค์ ");
  static inline const QString kCustomPill = QStringLiteral("กำหนดเอง");
  static inline const QString kViewAllPrefix = inventory_texts::kViewAllPrefix;
  static inline const QString kPickerHelp = QStringLiteral("เลือกฟิลเตอร์เพื่อวิเคราะห์ยอดขายและสถิติร้าน");

  // Narrow, medium and wide arrangements of the metric cards.
  enum class MetricLayout { Narrow, Medium, Wide };
  static MetricLayout metricLayoutFor(int width);
  // A dot's move to its page, the dots' change of size and colour, and the
  // page labels' cross-over.
  static constexpr qint64 kMetricDotMoveMs = 320;
  static constexpr qint64 kMetricDotsMs = 240;
  static constexpr qint64 kMetricLabelMs = 220;
  // The detail sections side by side from this content width.
  static constexpr int kWideContentFrom = 600;

  explicit DashboardScreen(QWidget* parent = nullptr);
  ~DashboardScreen() override;

  DashboardScreenState* state() const { return state_; }

  // The picker with the state's period (steps of the custom range).
  QCoro::Task<> selectCustomDateRange(std::optional<QString> preset = std::nullopt);
  // The header's calendar button: the picker without a preset.
  QCoro::Task<> showAdvancedDatePicker() { return selectCustomDateRange(); }
  void navigateToAllTables();
  void navigateToAllProducts();
  void navigateToAllToppings();
  void navigateToReceiptHistory(const QString& statusFilter);
  void showVatExplanationDialog(qint64 bills, double totalSales, double vat);
  bool canOpenReceiptHistory() const;

  // Rebuilds the body at once (a change of the state rebuilds it on the
  // next turn of the event loop; one still queued is then dropped).
  void rebuildNow() {
    rebuildQueued_ = false;
    rebuild();
  }

  // The narrow strip's page (0..5) and what it shows.
  int metricPage() const { return state_->currentMetricPage; }
  void goToMetricPage(int page);
  static QString metricPageLabel(int page);

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void showEvent(QShowEvent* e) override;

 private:
  void scheduleRebuild();
  void rebuild();
  void refreshHeader();
  QWidget* buildBody();
  QWidget* buildContent(int width);
  // A new report or choice on the content shown in the same arrangement:
  // the pills and the stock sections stay (redone only when what they show
  // changed), the cards and the sections are replaced in their places.
  void updateContent(int width);
  void placeStockSections(int width);
  void replaceBlock(QPointer<QWidget>& slot, QWidget* fresh);
  static int contentCategory(int width);
  QWidget* buildDateFilterPills();
  void refreshPills();
  // The failure of the last reload over the figures it left on screen.
  void refreshReloadNotice();
  QWidget* buildEmptySection(const QString& message);

  // Metric cards (dashboard_cards.cpp).
  QWidget* buildSwipeableMetricCards(const SummaryFigures& f, int width);
  QWidget* buildMetricCardItem(int page, const SummaryFigures& f, QMargins margin);
  QWidget* buildCardShell(const QString& badge, QWidget* content, const QString& icon, QRgb accent, QMargins margin,
                          const QString& title, std::function<void()> onBadgeTap = {});
  QWidget* buildRevenueChartCard(QMargins margin, const SummaryFigures& f);
  QWidget* buildAovCard(QMargins margin, const SummaryFigures& f, qint64 items);
  QWidget* buildDiningRatioCard(QMargins margin, const TwoWaySplit& s);
  QWidget* buildPaymentRatioCard(QMargins margin, const TwoWaySplit& s);
  QWidget* buildVatBreakdownCard(QMargins margin, const SummaryFigures& f);
  QWidget* buildCancellationCard(QMargins margin, const CancellationFigures& c, double totalSales);

  // Sections (dashboard_sections.cpp).
  QWidget* buildDashboardDetailSections(bool wide);
  QWidget* buildSectionCard(const QString& icon, QRgb colour, const QString& title, const QString& subtitle,
                            QWidget* headerRight, QWidget* content);
  QWidget* buildViewAllLink(int count, QRgb colour, std::function<void()> onTap);
  QWidget* buildTopProductsSection();
  QWidget* buildHourlySalesSection(bool isWide);
  QWidget* buildTableStatsSection();
  QWidget* buildCashierStatsSection();
  QWidget* buildTopToppingsSection();
  QWidget* buildProductThumbnail(const QString& url);

  DashboardScreenState* state_;
  ui::ResponsivePageShell* shell_ = nullptr;
  QLabel* periodPill_ = nullptr;
  QPushButton* syncBadge_ = nullptr;
  QWidget* bodyHost_ = nullptr;
  QVBoxLayout* bodyLayout_ = nullptr;
  QPointer<QWidget> body_;
  QPointer<QScrollArea> scroll_;
  // The content's column and its blocks, kept while the arrangement holds.
  QPointer<QWidget> content_;
  QVBoxLayout* contentColumn_ = nullptr;
  int contentCategory_ = -1;
  QPointer<QWidget> metrics_;
  // The narrow strip across its rebuilds: where its pages were last shown
  // (in pages; a new strip moves on from there), how long the next move
  // takes, and the page its dots last marked.
  double metricShownPosition_ = -1;
  qint64 metricMoveMs_ = 300;
  int metricDotsPage_ = -1;
  QPointer<QLabel> reloadNotice_;
  QPointer<QWidget> details_;
  QPointer<QWidget> productsBlock_;
  QPointer<QWidget> ingredientsBlock_;
  QList<QPushButton*> pillButtons_;  // the presets in order, then the custom pill
  QString pillsShownFor_;
  // What each stock section was built from: it is built again only when
  // one of these differs.
  struct StockInputs {
    QVariantMap report;
    bool wide = false;
    bool loading = false;
    QString label;
    int width = 0;
    bool operator==(const StockInputs&) const = default;
  };
  StockInputs productsShown_;
  StockInputs ingredientsShown_;
  // What the cards and the sections were built from: the start of a
  // reload (its loading flag) or a new stock report leaves them as they are.
  struct SalesInputs {
    QVariantMap summary;
    QVariantMap cancellationStats;
    QList<QVariantMap> chartData, topProducts, topToppings, hourlySales, paymentStats, tableStats, cashierStats;
    // Of the full lists, what the cards and the links show.
    qint64 itemsSold = 0, productCount = 0, toppingCount = 0;
    QString label;
    QString hourlySortMode;
    int metricPage = 0;
    bool history = false;
    int category = -1;
    bool operator==(const SalesInputs&) const = default;
  };
  SalesInputs salesInputs(int width) const;
  SalesInputs salesShown_;
  // The stock sections' pages and views, kept across rebuilds.
  ProductsSectionState productsSection_;
  IngredientsSectionState ingredientsSection_;
  bool rebuildQueued_ = false;
  bool started_ = false;
};

}  // namespace qv::dashboard
