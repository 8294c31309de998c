#include "onboarding/widgets/onboarding_wizard_screen.h"

#include <QApplication>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

#include "core/start_detached.h"
#include "core/value_reader.h"
#include "onboarding/onboarding_templates.h"
#include "onboarding/widgets/onboarding_palette.h"
#include "ui/app_icons.h"
#include "ui/cors_safe_network_image.h"
#include "ui/cross_fade.h"
#include "ui/glyph_tile.h"
#include "ui/layout.h"
#include "ui/navigator.h"
#include "ui/theme_tokens.h"
#include "ui/ui_palette.h"
#include "ui/widgets/form_kit.h"
#include "ui/zarvopos_loading.h"

namespace qv::onboarding {

namespace {

namespace wform = ui::form;
constexpr int kWizardMaxWidth = 920;
constexpr int kFadeMs = 220;

QString hex(QRgb c) { return QColor::fromRgba(c).name(); }

// A pressable frame: the whole tile is the button.
class WizardTile : public QFrame {
 public:
  WizardTile(const QString& name, std::function<void()> onTap) : onTap_(std::move(onTap)) {
    setObjectName(name);
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onTap_) onTap_();
  }

 private:
  std::function<void()> onTap_;
};

QWidget* selectionCircle(bool selected, int size) {
  if (selected) return new ui::GlyphTile(ui::Glyph::Check, size, Qt::white, QColor::fromRgba(palette::kEmerald600), -1, size * 0.6);
  auto* ring = new QFrame;
  ring->setFixedSize(size, size);
  ring->setStyleSheet(QStringLiteral("border: 2px solid %1; border-radius: %2px; background: white;")
                          .arg(hex(ui::ui_palette::kSlate300))
                          .arg(size / 2));
  return ring;
}

// A scrolling page's column: its side margin follows the width.
QVBoxLayout* pageColumn(QWidget* page, int width) {
  const int side = width < 480 ? 16 : (width < 900 ? 20 : 28);
  auto* col = new QVBoxLayout(page);
  col->setContentsMargins(side, 12, side, 24);
  col->setSpacing(12);
  return col;
}

QWidget* scrolling(QWidget* content, const QString& name) {
  auto* area = new QScrollArea;
  area->setObjectName(name);
  area->setWidgetResizable(true);
  area->setFrameShape(QFrame::NoFrame);
  area->viewport()->setAutoFillBackground(false);
  area->setWidget(content);
  return area;
}

// The table page's preview: n small tiles, painted, so 500 tables cost one paint.
class TablePreview : public QWidget {
 public:
  explicit TablePreview(int count) : count_(count) {
    setObjectName(QStringLiteral("wizard_table_preview"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override {
    const int perRow = qMax(1, (w + kGap) / (kTile + kGap));
    return ((count_ + perRow - 1) / perRow) * (kTileH + kGap);
  }
  QSize sizeHint() const override { return {600, heightForWidth(600)}; }
  int count() const { return count_; }

 protected:
  void paintEvent(QPaintEvent* e) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int perRow = qMax(1, (width() + kGap) / (kTile + kGap));
    QFont f = font();
    f.setPixelSize(11);
    f.setBold(true);
    p.setFont(f);
    for (int i = 0; i < count_; ++i) {
      const QRect r((i % perRow) * (kTile + kGap), (i / perRow) * (kTileH + kGap), kTile, kTileH);
      if (!r.intersects(e->rect())) continue;
      p.setPen(QColor::fromRgba(ui::ui_palette::kGreen200));
      p.setBrush(QColor::fromRgba(ui::ui_palette::kGreen50));
      p.drawRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
      ui::paintGlyph(p, QRectF(r.center().x() - 9, r.top() + 6, 18, 18), ui::Glyph::Table,
                     QColor::fromRgba(palette::kEmerald600));
      p.setPen(QColor::fromRgba(ui::ui_palette::kGreen900));
      p.drawText(QRect(r.left(), r.top() + 26, r.width(), 18), Qt::AlignCenter, QStringLiteral("T-%1").arg(i + 1));
    }
  }

 private:
  static constexpr int kTile = 58, kTileH = 50, kGap = 8;
  int count_;
};

}  // namespace

// ------------------------------------------------------------ product card

OnboardingProductCard::OnboardingProductCard(const QVariantMap& product, bool selected, bool wide,
                                             std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), product_(product), selected_(selected), wide_(wide), onTap_(std::move(onTap)) {
  setObjectName(QStringLiteral("onboarding_product_card"));
  setCursor(Qt::PointingHandCursor);
  price_ = templatePriceLabel(product.value("price"));
  const QString link = formatOnboardingImageUrl(read::text(product.value("image_url")));
  auto* fallback = new ui::GlyphTile(link.isEmpty() ? ui::Glyph::ImageOutline : ui::Glyph::BrokenImage, 28,
                                     QColor::fromRgba(ui::ui_palette::kSlate400), Qt::transparent, 0, 26);
  if (!link.isEmpty()) {
    auto* image = ui::corsSafeNetworkImage(fallback, link, this);
    image->setFit(ui::CorsSafeNetworkImage::Fit::Cover);
    picture_ = image;
  } else {
    fallback->setParent(this);
    picture_ = fallback;
  }
  setToolTip(read::text(product.value("name")));
}

qint64 OnboardingProductCard::productId() const { return read::integerOr(product_.value("id"), -1); }

QSize OnboardingProductCard::sizeHint() const {
  const int w = wide_ ? 120 : 97;
  return {w, int(w / 0.73)};
}

void OnboardingProductCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QRectF r = QRectF(rect()).adjusted(2, 2, -2, -2);
  if (pressed_) {
    const QPointF c = r.center();
    r = QRectF(c.x() - r.width() * 0.47, c.y() - r.height() * 0.47, r.width() * 0.94, r.height() * 0.94);
  }
  p.setPen(QPen(QColor::fromRgba(selected_ ? palette::kEmerald600 : ui::ui_palette::kSlate200), selected_ ? 1.8 : 1));
  p.setBrush(Qt::white);
  p.drawRoundedRect(r, 16, 16);
  const QRectF top(r.left() + 1, r.top() + 1, r.width() - 2, r.height() * 0.62);
  QPainterPath clip;
  clip.addRoundedRect(top, 15, 15);
  p.fillPath(clip, QColor::fromRgba(palette::kGrey100));
  if (picture_) picture_->setGeometry(top.toRect().adjusted(2, 2, -2, -2));
  const int badge = wide_ ? 20 : 18;
  const QRectF b(top.right() - badge - 4, top.top() + 4, badge, badge);
  p.setPen(QPen(selected_ ? QColor(Qt::white) : QColor::fromRgba(ui::ui_palette::kSlate300), 1.5));
  p.setBrush(selected_ ? QColor::fromRgba(palette::kEmerald600) : QColor(255, 255, 255, 240));
  p.drawEllipse(b);
  ui::paintGlyph(p, b.adjusted(4, 4, -4, -4), selected_ ? ui::Glyph::Check : ui::Glyph::Plus,
                 selected_ ? QColor(Qt::white) : QColor::fromRgba(ui::ui_palette::kSlate400));
  QFont f = font();
  f.setPointSizeF(wide_ ? 9.5 : 8.5);
  p.setFont(f);
  p.setPen(QColor::fromRgba(ui::colors::kSlate900));
  const QRectF nameBox(r.left() + 6, top.bottom() + 4, r.width() - 12, 18);
  p.drawText(nameBox, Qt::AlignLeft | Qt::AlignVCenter,
             p.fontMetrics().elidedText(read::text(product_.value("name")), Qt::ElideRight, int(nameBox.width())));
  f.setPointSizeF(wide_ ? 11 : 10.2);
  f.setBold(true);
  const QRectF priceBox(r.left() + 6, nameBox.bottom() + 2, r.width() - 12, 20);
  QFontMetricsF fm(f);
  if (fm.horizontalAdvance(price_) > priceBox.width())
    f.setPointSizeF(f.pointSizeF() * priceBox.width() / fm.horizontalAdvance(price_));
  p.setFont(f);
  p.setPen(QColor::fromRgba(selected_ ? palette::kEmerald600 : ui::colors::kSlate800));
  p.drawText(priceBox, Qt::AlignLeft | Qt::AlignVCenter, price_);
}

void OnboardingProductCard::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  pressed_ = true;
  update();
}

void OnboardingProductCard::mouseReleaseEvent(QMouseEvent* e) {
  const bool tap = pressed_ && rect().contains(e->position().toPoint());
  pressed_ = false;
  update();
  if (tap && onTap_) onTap_();
}

// ------------------------------------------------------------------ screen

OnboardingWizardScreen::OnboardingWizardScreen(QWidget* parent)
    : QWidget(parent), state_(new OnboardingWizardScreenState(this)), fade_(new ui::CrossFade(kFadeMs, this)) {
  setObjectName(QStringLiteral("OnboardingWizardScreen"));
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, QColor::fromRgba(palette::kWarmPage));
  setPalette(pal);
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);
  loading_ = new ui::ZarvoPosLoading(kLoadingText, true);
  loading_->setObjectName(QStringLiteral("wizard_loading"));
  root->addWidget(loading_, 1);
  frame_ = new QWidget;
  frame_->setObjectName(QStringLiteral("wizard_frame"));
  frame_->setMaximumWidth(kWizardMaxWidth);
  frameLayout_ = new QVBoxLayout(frame_);
  frameLayout_->setContentsMargins(0, 0, 0, 0);
  frameLayout_->setSpacing(0);
  auto* centre = ui::hold(new QWidget, ui::row({ui::stretch(), ui::item(frame_, 100), ui::stretch()}, 0));
  centre->setObjectName(QStringLiteral("wizard_centre"));
  root->addWidget(centre, 1);
  stepArea_ = new QWidget;
  stepArea_->setObjectName(QStringLiteral("wizard_step_area"));
  auto* stepLayout = new QVBoxLayout(stepArea_);
  stepLayout->setContentsMargins(0, 0, 0, 0);
  snack_ = new QLabel(this);
  snack_->setObjectName(QStringLiteral("wizard_snack"));
  snack_->setWordWrap(true);
  snack_->hide();

  state_->showSnack = [self = QPointer<OnboardingWizardScreen>(this)](QString text, QRgb colour, int ms) {
    if (self) self->showSnack(text, colour, ms);
  };
  state_->openPos = [](QString brand) {
    if (Navigator* nav = Navigator::global())
      nav->replaceAll(buildScreen(QStringLiteral("PosScreen"), {{"brandId", brand}}), QStringLiteral("PosScreen"));
  };
  connect(state_, &OnboardingWizardScreenState::changed, this, [this] { rebuild(); });
  rebuild();
}

OnboardingWizardScreen::~OnboardingWizardScreen() {
  if (state_) state_->setMounted(false);
}

void OnboardingWizardScreen::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  if (started_) return;
  started_ = true;
  startDetached(state_->fetchTemplates());
}

int OnboardingWizardScreen::contentWidth() const { return qMin(width(), kWizardMaxWidth); }

void OnboardingWizardScreen::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  const int w = contentWidth();
  const int widthClass = (w >= 860) * 4 + (w >= 768) * 2 + (w >= 600) + (w >= 560) * 8;
  if (snack_->isVisible()) snack_->setGeometry(16, height() - 72, width() - 32, 52);
  if (widthClass == lastWidthClass_) return;
  lastWidthClass_ = widthClass;
  if (!state_->loading) {
    shownStep_ = -1;
    rebuild();
  }
}

QString OnboardingWizardScreen::primaryText() const {
  if (state_->step == 3) return kFinishText;
  if (state_->step == 0 && !state_->selectedStoreTypes.isEmpty())
    return QStringLiteral("ดำเนินการต่อ (%1 ประเภท)").arg(state_->selectedStoreTypes.size());
  return kNextText;
}

QString OnboardingWizardScreen::snackText() const { return snack_->isVisible() ? snack_->text() : QString(); }

void OnboardingWizardScreen::showSnack(const QString& text, QRgb colour, int ms) {
  snack_->setText(text);
  snack_->setStyleSheet(QStringLiteral("QLabel#wizard_snack { background: %1; color: white; border-radius: 10px; "
                                       "padding: 10px 14px; font-weight: 600; }")
                            .arg(hex(colour)));
  snack_->setGeometry(16, height() - 72, width() - 32, 52);
  snack_->show();
  snack_->raise();
  QTimer::singleShot(ms, snack_, [label = QPointer<QLabel>(snack_), text] {
    if (label && label->text() == text) label->hide();
  });
}

void OnboardingWizardScreen::rebuild() {
  const bool loading = state_->loading;
  loading_->setVisible(loading);
  frame_->parentWidget()->setVisible(!loading);
  if (loading) {
    shownStep_ = -1;
    return;
  }
  const auto swap = [this](QWidget*& slot, QWidget* next, int index) {
    if (slot) {
      slot->hide();
      slot->setParent(nullptr);
      slot->deleteLater();
    }
    slot = next;
    if (next) frameLayout_->insertWidget(index, next, next == stepArea_ ? 1 : 0);
  };
  if (frameLayout_->indexOf(stepArea_) < 0) frameLayout_->addWidget(stepArea_, 1);
  swap(top_, buildModernTopBar(), 0);
  swap(progress_, buildSegmentedProgressBar(), 1);
  swap(errorBanner_, state_->error.isEmpty() ? nullptr : buildErrorMessageBanner(), 2);
  rebuildStep();
  QWidget* nextBottom = buildModernBottomActionBar();
  if (bottom_) {
    bottom_->hide();
    bottom_->setParent(nullptr);
    bottom_->deleteLater();
  }
  bottom_ = nextBottom;
  frameLayout_->addWidget(bottom_);
}

void OnboardingWizardScreen::rebuildStep() {
  auto* lay = static_cast<QVBoxLayout*>(stepArea_->layout());
  if (shownStep_ == state_->step && state_->step == 1 && productsBody_) {
    refreshProducts();
    return;
  }
  const bool stepChanged = shownStep_ != -1 && shownStep_ != state_->step;
  if (stepPage_ && stepChanged) fade_->capture(stepPage_);
  QPointer<QWidget> focused = QApplication::focusWidget();
  const bool keepTableFocus = state_->step == 3 && shownStep_ == 3 && tableField_ && focused == tableField_;
  const int cursor = keepTableFocus ? tableField_->cursorPosition() : 0;
  if (stepPage_) {
    stepPage_->hide();
    stepPage_->setParent(nullptr);
    stepPage_->deleteLater();
  }
  search_ = nullptr;
  productsBody_ = nullptr;
  tableField_ = nullptr;
  switch (state_->step) {
    case 0: stepPage_ = buildStoreTypesStep(); break;
    case 1: stepPage_ = buildProductsStep(); break;
    case 2: stepPage_ = buildBannersStep(); break;
    case 3: stepPage_ = buildTablesStep(); break;
    default: stepPage_ = new QWidget; break;
  }
  lay->addWidget(stepPage_);
  if (keepTableFocus && tableField_) {
    tableField_->setFocus();
    tableField_->setCursorPosition(cursor);
  }
  if (stepChanged) fade_->start(stepPage_);
  shownStep_ = state_->step;
}

QWidget* OnboardingWizardScreen::buildModernTopBar() {
  Navigator* nav = Navigator::global();
  const bool canClose = nav && nav->depth() > 1;
  // The pages a replacing route drops leave when its transition settles.
  if (nav && nav->transitionRunning())
    QTimer::singleShot(Navigator::kPushMs + 40, this, [self = QPointer<OnboardingWizardScreen>(this)] {
      if (self && !self->state_->loading) self->rebuild();
    });
  QWidget* left;
  if (state_->step > 0 || canClose) {
    auto* back = new QPushButton;
    back->setObjectName(QStringLiteral("wizard_back"));
    back->setFixedSize(36, 36);
    back->setIcon(ui::glyphIcon(ui::Glyph::Back, QColor::fromRgba(ui::colors::kSlate900)));
    back->setEnabled(!state_->submitting);
    back->setStyleSheet(QStringLiteral("QPushButton { background: white; border: 1px solid %1; border-radius: 10px; }")
                            .arg(hex(ui::ui_palette::kSlate200)));
    connect(back, &QPushButton::clicked, this, [self = QPointer<OnboardingWizardScreen>(this)] {
      if (!self || self->state_->submitting) return;
      if (!self->state_->back())
        if (Navigator* n = Navigator::global(); n && n->depth() > 1) n->pop();
    });
    left = back;
  } else {
    auto* badge = new ui::GlyphTile(ui::Glyph::Store, 36, Qt::white, QColor::fromRgba(palette::kEmerald600), 10, 18);
    badge->setObjectName(QStringLiteral("wizard_store_badge"));
    left = badge;
  }
  auto* pill = wform::pill(QStringLiteral("ขั้นตอน %1 จาก 4").arg(state_->step + 1), ui::colors::kSlate800,
                           ui::colors::kSlate100, nullptr, {12, QFont::Bold}, 12);
  pill->setObjectName(QStringLiteral("wizard_step_pill"));
  auto* space = new QWidget;
  space->setFixedSize(36, 36);
  return ui::hold(new QWidget, ui::row({left, ui::stretch(), pill, ui::stretch(), space}, 8, QMargins(16, 12, 16, 8)));
}

QWidget* OnboardingWizardScreen::buildSegmentedProgressBar() {
  auto* bar = new QWidget;
  bar->setObjectName(QStringLiteral("wizard_progress"));
  auto* lay = new QHBoxLayout(bar);
  lay->setContentsMargins(16, 0, 16, 8);
  lay->setSpacing(6);
  for (int i = 0; i < 4; ++i) {
    auto* seg = new QFrame;
    seg->setObjectName(QStringLiteral("wizard_segment_%1").arg(i));
    seg->setFixedHeight(4);
    seg->setProperty("filled", i <= state_->step);
    seg->setStyleSheet(i <= state_->step
                           ? QStringLiteral("background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 %1, stop:1 %2); "
                                            "border-radius: 2px;")
                                 .arg(hex(palette::kEmerald600), hex(palette::kEmerald500))
                           : QStringLiteral("background: %1; border-radius: 2px;").arg(hex(ui::ui_palette::kSlate200)));
    lay->addWidget(seg, 1);
  }
  return bar;
}

QWidget* OnboardingWizardScreen::buildErrorMessageBanner() {
  auto* box = new QFrame;
  box->setObjectName(QStringLiteral("wizard_error_banner"));
  box->setStyleSheet(QStringLiteral("QFrame#wizard_error_banner { background: %1; border: 1px solid %2; "
                                    "border-radius: 12px; }")
                         .arg(hex(palette::kRed50), hex(palette::kRed200)));
  auto* icon = new ui::GlyphTile(ui::Glyph::Info, 20, QColor::fromRgba(ui::colors::kError), Qt::transparent, 0, 18);
  auto* text = wform::label(state_->error, {12, QFont::Medium, ui::colors::kError}, nullptr, wform::Fit::Wrap);
  text->setObjectName(QStringLiteral("wizard_error_text"));
  auto* close = new QPushButton;
  close->setObjectName(QStringLiteral("wizard_error_close"));
  close->setFlat(true);
  close->setFixedSize(28, 28);
  close->setIcon(ui::glyphIcon(ui::Glyph::Close, QColor::fromRgba(ui::colors::kError)));
  connect(close, &QPushButton::clicked, this, [self = QPointer<OnboardingWizardScreen>(this)] {
    if (self) self->state_->clearError();
  });
  ui::hold(box, ui::row({icon, ui::item(text, 1), close}, 10, QMargins(12, 8, 8, 8)));
  return ui::hold(new QWidget, ui::column({box}, 0, QMargins(16, 0, 16, 8)));
}

QWidget* OnboardingWizardScreen::buildModernBottomActionBar() {
  auto* bar = new QFrame;
  bar->setObjectName(QStringLiteral("wizard_bottom_bar"));
  bar->setStyleSheet(QStringLiteral("QFrame#wizard_bottom_bar { background: white; border-top: 1px solid %1; }")
                         .arg(hex(ui::ui_palette::kSlate200)));
  wform::ButtonLook look = wform::filled(palette::kEmerald600);
  look.height = 48;
  if (!state_->submitting) look.icon = state_->step == 3 ? ui::Glyph::Sparkles : ui::Glyph::ArrowForward;
  auto* primary = wform::button(state_->submitting ? QStringLiteral("…") : primaryText(), look);
  primary->setObjectName(QStringLiteral("wizard_primary"));
  primary->setEnabled(!state_->submitting);
  connect(primary, &QPushButton::clicked, this, [self = QPointer<OnboardingWizardScreen>(this)] {
    if (self) startDetached(self->state_->primaryAction());
  });
  const int n = int(state_->selectedStoreTypes.size());
  const int t = state_->totalAvailableProductsCount();
  if (contentWidth() >= 600) {
    QString first;
    switch (state_->step) {
      case 0: first = QStringLiteral("เลือกแล้ว %1 ประเภทร้านค้า").arg(n); break;
      case 1: first = QStringLiteral("เลือกแล้ว %1 รายการเมนู").arg(state_->selectedProducts.size()); break;
      case 2: first = QStringLiteral("เลือกแบนเนอร์ร้านค้าแล้ว"); break;
      default: first = QStringLiteral("ตั้งค่าโต๊ะ %1 โต๊ะ").arg(state_->tableCount); break;
    }
    const QString second = state_->step == 0 ? QStringLiteral("รวมเมนูต้นแบบที่จะนำเข้า: %1 เมนู").arg(t)
                                             : QStringLiteral("ขั้นตอน %1 จาก 4").arg(state_->step + 1);
    auto* l1 = wform::label(first, {14, QFont::Bold, ui::colors::kSlate900});
    l1->setObjectName(QStringLiteral("wizard_status_line"));
    auto* l2 = wform::label(second, {12, QFont::Normal, ui::colors::kSlate500});
    l2->setObjectName(QStringLiteral("wizard_status_hint"));
    primary->setFixedWidth(280);
    auto* badge = new ui::GlyphTile(ui::Glyph::Store, 32, Qt::white, QColor::fromRgba(palette::kEmerald600), 9, 16);
    ui::hold(bar, ui::row({badge, ui::item(ui::column({l1, l2}, 1), 1), primary}, 12, QMargins(16, 12, 16, 12)));
    return bar;
  }
  auto* col = new QVBoxLayout;
  col->setSpacing(8);
  if (state_->step == 0) {
    auto* hint = wform::label(n > 0 ? QStringLiteral("✓ เลือกแล้ว %1 ประเภท • รวม %2 เมนู").arg(n).arg(t)
                                    : QStringLiteral("ⓘ เลือกประเภทร้านค้าอย่างน้อย 1 ประเภทเพื่อไปต่อ"),
                              {12, QFont::Medium, n > 0 ? palette::kEmerald600 : ui::colors::kSlate500}, nullptr,
                              wform::Fit::OneLine);
    hint->setObjectName(QStringLiteral("wizard_narrow_hint"));
    col->addWidget(hint);
  }
  col->addWidget(primary);
  col->setContentsMargins(16, 10, 16, 12);
  bar->setLayout(col);
  return bar;
}

// ----------------------------------------------------------- store types

QWidget* OnboardingWizardScreen::buildStoreTypesStep() {
  auto* page = new QWidget;
  const int w = contentWidth();
  QVBoxLayout* col = pageColumn(page, w);
  auto* count = wform::label(QStringLiteral("เลือกแล้ว %1/%2").arg(state_->selectedStoreTypes.size()).arg(state_->storeTypes.size()),
                             {12.5, QFont::Bold, palette::kEmerald600});
  count->setObjectName(QStringLiteral("wizard_types_count"));
  col->addLayout(ui::row({wform::pill(QStringLiteral("เลือกได้มากกว่า 1 ประเภท"), ui::colors::kSlate500, ui::colors::kSlate100),
                          ui::stretch(), count}));
  col->addWidget(wform::label(QStringLiteral("ร้านของคุณเปิดขายอะไรบ้าง?"), {w < 480 ? 20.0 : 24.0, QFont::Bold, ui::colors::kSlate900}));
  col->addWidget(wform::label(QStringLiteral("เลือกประเภทร้านเพื่อนำเข้าเมนูต้นแบบอัตโนมัติ"), {13, QFont::Normal, ui::colors::kSlate500}));
  if (state_->storeTypes.isEmpty()) {
    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("wizard_empty_card"));
    card->setStyleSheet(QStringLiteral("QFrame#wizard_empty_card { background: white; border: 1px solid %1; border-radius: 16px; }")
                            .arg(hex(ui::ui_palette::kSlate200)));
    auto* icon = new ui::GlyphTile(ui::Glyph::Store, 48, QColor::fromRgba(palette::kAmber500), QColor::fromRgba(palette::kAmber100), -1, 24);
    wform::ButtonLook look = wform::filled(palette::kEmerald600);
    look.icon = ui::Glyph::Refresh;
    auto* reload = wform::button(QStringLiteral("โหลดใหม่อีกครั้ง"), look);
    reload->setObjectName(QStringLiteral("wizard_reload"));
    connect(reload, &QPushButton::clicked, this, [self = QPointer<OnboardingWizardScreen>(this)] {
      if (self) startDetached(self->state_->fetchTemplates());
    });
    ui::hold(card, ui::column({ui::item(icon, 0, Qt::AlignHCenter),
                               ui::item(wform::label(kNoStoreTypes, {15, QFont::Bold, ui::colors::kSlate900}), 0, Qt::AlignHCenter),
                               ui::item(wform::label(QStringLiteral("กรุณาตรวจสอบการเชื่อมต่อฐานข้อมูล"), {12.5, QFont::Normal, ui::colors::kSlate500}), 0, Qt::AlignHCenter),
                               ui::item(reload, 0, Qt::AlignHCenter)},
                              10, QMargins(20, 24, 20, 24)));
    col->addWidget(card);
    col->addStretch(1);
    return scrolling(page, QStringLiteral("wizard_types_scroll"));
  }
  const int columns = w >= 860 ? 3 : (w >= 560 ? 2 : 1);
  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(12);
  grid->setVerticalSpacing(10);
  int i = 0;
  for (const QVariantMap& type : state_->storeTypes) {
    const std::optional<qint64> id = read::integer(type.value("id"));
    if (!id) continue;
    const bool selected = state_->selectedStoreTypes.contains(*id);
    auto* tile = new WizardTile(QStringLiteral("wizard_store_type"), [self = QPointer<OnboardingWizardScreen>(this), key = *id] {
      if (self) self->state_->toggleStoreType(key);
    });
    tile->setProperty("typeId", *id);
    tile->setProperty("selected", selected);
    tile->setFixedHeight(w < 480 ? 72 : 76);
    tile->setStyleSheet(QStringLiteral("QFrame#wizard_store_type { background: %1; border: %2px solid %3; border-radius: 14px; }")
                            .arg(hex(selected ? ui::ui_palette::kEmerald50 : ui::ui_palette::kWhite))
                            .arg(selected ? 2 : 1)
                            .arg(hex(selected ? palette::kEmerald600 : ui::ui_palette::kSlate200)));
    const int thumb = w < 480 ? 46 : 48;
    QWidget* picture;
    if (usesOtherIcon(type)) {
      auto* label = new QLabel;
      QPixmap pm;
      pm.loadFromData(kOtherStoreTypeIconBytes(), "JPEG");
      label->setPixmap(pm.scaled(thumb, thumb, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation));
      label->setObjectName(QStringLiteral("wizard_other_icon"));
      label->setStyleSheet(QStringLiteral("border: 2px solid %1; border-radius: 10px;").arg(hex(palette::kAmber500)));
      picture = label;
    } else {
      auto* fallback = new ui::GlyphTile(ui::Glyph::Store, thumb, QColor::fromRgba(ui::ui_palette::kSlate400),
                                         QColor::fromRgba(ui::colors::kSlate100), 10, 22);
      const QString link = formatOnboardingImageUrl(read::text(type.value("icon_url")));
      if (link.isEmpty()) {
        picture = fallback;
      } else {
        auto* image = ui::corsSafeNetworkImage(fallback, link);
        image->setFit(ui::CorsSafeNetworkImage::Fit::Cover);
        image->setCornerRadius(10);
        picture = image;
      }
    }
    picture->setFixedSize(thumb, thumb);
    auto* name = wform::label(read::text(type.value("name")), {14, QFont::Bold, selected ? palette::kEmerald600 : ui::colors::kSlate900},
                              nullptr, wform::Fit::OneLine);
    auto* sub = wform::label(QStringLiteral("%1 เมนูต้นแบบ").arg(state_->productCountOf(*id)), {12, QFont::Normal, ui::colors::kSlate500});
    ui::hold(tile, ui::row({picture, ui::item(ui::column({name, sub}, 2), 1), selectionCircle(selected, w < 480 ? 20 : 22)}, 12,
                           QMargins(12, 8, 12, 8)));
    grid->addWidget(tile, i / columns, i % columns);
    ++i;
  }
  col->addLayout(grid);
  col->addStretch(1);
  return scrolling(page, QStringLiteral("wizard_types_scroll"));
}

// -------------------------------------------------------------- products

QWidget* OnboardingWizardScreen::buildProductsStep() {
  auto* page = new QWidget;
  auto* col = new QVBoxLayout(page);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  search_ = wform::lineField(QStringLiteral("ค้นหาชื่อเมนู เช่น ข้าวมันไก่, ชาเขียว..."), {}, QStringLiteral("🔍"));
  search_->setObjectName(QStringLiteral("wizard_search"));
  search_->setFixedHeight(42);
  search_->setClearButtonEnabled(true);
  search_->setText(state_->searchText);
  connect(search_, &QLineEdit::textChanged, this, [self = QPointer<OnboardingWizardScreen>(this)](const QString& t) {
    if (self) self->state_->setSearch(t);
  });
  auto* holder = new QWidget;
  holder->setObjectName(QStringLiteral("wizard_products_holder"));
  auto* holderLayout = new QVBoxLayout(holder);
  holderLayout->setContentsMargins(0, 0, 0, 0);
  col->addWidget(holder, 1);
  stepPage_ = page;
  productsBody_ = holder;
  refreshProducts();
  return page;
}

void OnboardingWizardScreen::refreshProducts() {
  auto* holderLayout = static_cast<QVBoxLayout*>(productsBody_->layout());
  while (QLayoutItem* it = holderLayout->takeAt(0)) {
    if (QWidget* w = it->widget()) {
      if (w == search_) {
        delete it;
        continue;
      }
      w->hide();
      w->setParent(nullptr);
      w->deleteLater();
    }
    delete it;
  }
  const QList<QVariantMap> visible = state_->availableProducts();
  const bool all = state_->allVisibleSelected();
  // Header band: the count, the select-all toggle and the search field.
  auto* header = new QFrame;
  header->setObjectName(QStringLiteral("wizard_products_header"));
  header->setStyleSheet(QStringLiteral("QFrame#wizard_products_header { background: white; }"));
  auto* count = wform::label(QStringLiteral("● เลือกแล้ว %1 รายการ").arg(state_->selectedProducts.size()),
                             {13.5, QFont::Bold, palette::kEmerald600});
  count->setObjectName(QStringLiteral("wizard_products_count"));
  wform::ButtonLook look = wform::filled(all ? palette::kDeselectRed : palette::kEmerald600);
  look.icon = all ? ui::Glyph::Minus : ui::Glyph::Check;
  look.height = 34;
  auto* toggle = wform::button(all ? kDeselectAll : kSelectAll, look);
  toggle->setObjectName(QStringLiteral("wizard_select_all"));
  connect(toggle, &QPushButton::clicked, this, [self = QPointer<OnboardingWizardScreen>(this)] {
    if (self) self->state_->toggleAllVisible();
  });
  auto* headerCol = ui::column({ui::row({count, ui::stretch(), toggle}, 8)}, 8, QMargins(16, 10, 16, 10));
  headerCol->addWidget(search_);
  header->setLayout(headerCol);
  holderLayout->addWidget(header);
  const QList<CategoryFilterEntry> chips = state_->availableCategories();
  if (chips.size() >= 2) {
    auto* band = new QWidget;
    auto* row = new QHBoxLayout(band);
    row->setContentsMargins(16, 6, 16, 6);
    row->setSpacing(8);
    for (const CategoryFilterEntry& c : chips) {
      const bool on = c.id == state_->categoryFilter;
      wform::ButtonLook chipLook = on ? wform::filled(palette::kChipSlate) : wform::outlined(ui::ui_palette::kSlate700, ui::ui_palette::kSlate200);
      chipLook.height = 32;
      chipLook.radius = 16;
      auto* chip = wform::button(QStringLiteral("%1  %2").arg(c.name).arg(c.count), chipLook);
      chip->setObjectName(QStringLiteral("wizard_chip"));
      chip->setProperty("categoryId", c.id);
      chip->setCheckable(true);
      chip->setChecked(on);
      connect(chip, &QPushButton::clicked, this, [self = QPointer<OnboardingWizardScreen>(this), id = c.id] {
        if (self) self->state_->setCategoryFilter(id);
      });
      row->addWidget(chip);
    }
    row->addStretch(1);
    auto* area = new QScrollArea;
    area->setObjectName(QStringLiteral("wizard_chips"));
    area->setFixedHeight(46);
    area->setFrameShape(QFrame::NoFrame);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setWidgetResizable(true);
    area->setWidget(band);
    holderLayout->addWidget(area);
  }
  if (visible.isEmpty()) {
    auto* empty = new QWidget;
    empty->setObjectName(QStringLiteral("wizard_products_empty"));
    auto* icon = new ui::GlyphTile(ui::Glyph::Info, 56, QColor::fromRgba(ui::ui_palette::kSlate400), QColor::fromRgba(ui::colors::kSlate100), -1, 26);
    ui::hold(empty, ui::column({ui::stretch(), ui::item(icon, 0, Qt::AlignHCenter),
                                ui::item(wform::label(kNoProducts, {15, QFont::Bold, ui::colors::kSlate900}), 0, Qt::AlignHCenter),
                                ui::item(wform::label(QStringLiteral("ลองเปลี่ยนคำค้นหา หรือเลือกหมวดหมู่อื่น"), {12.5, QFont::Normal, ui::colors::kSlate500}), 0, Qt::AlignHCenter),
                                ui::stretch()},
                               8));
    holderLayout->addWidget(empty, 1);
    return;
  }
  const int w = contentWidth();
  const bool wide = w >= 768;
  const int tile = wide ? 120 : 97, gapX = wide ? 12 : 6, gapY = wide ? 12 : 8, side = wide ? 16 : 8;
  const int columns = qMax(1, (w - 2 * side + gapX) / (tile + gapX));
  auto* gridHost = new QWidget;
  auto* grid = new QGridLayout(gridHost);
  grid->setContentsMargins(side, 8, side, 24);
  grid->setHorizontalSpacing(gapX);
  grid->setVerticalSpacing(gapY);
  grid->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  int i = 0;
  for (const QVariantMap& p : visible) {
    const qint64 id = read::integerOr(p.value("id"), -1);
    auto* card = new OnboardingProductCard(p, state_->selectedProducts.contains(id), wide,
                                           [self = QPointer<OnboardingWizardScreen>(this), id] {
                                             if (self) self->state_->toggleProduct(id);
                                           });
    card->setFixedSize(card->sizeHint());
    grid->addWidget(card, i / columns, i % columns);
    ++i;
  }
  holderLayout->addWidget(scrolling(gridHost, QStringLiteral("wizard_products_scroll")), 1);
}

// --------------------------------------------------------------- banners

QWidget* OnboardingWizardScreen::buildBannersStep() {
  auto* page = new QWidget;
  const int w = contentWidth();
  QVBoxLayout* col = pageColumn(page, w);
  const QList<QVariantMap> offered = state_->availableBanners();
  auto* count = wform::label(QStringLiteral("เลือกแล้ว %1/%2").arg(state_->selectedBanners.size()).arg(offered.size()),
                             {12.5, QFont::Bold, palette::kEmerald600});
  count->setObjectName(QStringLiteral("wizard_banners_count"));
  col->addLayout(ui::row({wform::label(QStringLiteral("เลือกแบนเนอร์หน้าร้าน"), {w < 480 ? 20.0 : 24.0, QFont::Bold, ui::colors::kSlate900}),
                          ui::stretch(), count}));
  col->addWidget(wform::label(QStringLiteral("เลือกแบนเนอร์เพื่อโปรโมตร้านค้า (สามารถแตะเพื่อนำออกได้)"), {13, QFont::Normal, ui::colors::kSlate500}));
  const bool gridded = w >= 640;
  auto* grid = new QGridLayout;
  grid->setSpacing(14);
  int i = 0;
  for (const QVariantMap& banner : offered) {
    const bool selected = state_->bannerSelected(banner);
    auto* card = new WizardTile(QStringLiteral("wizard_banner_card"), [self = QPointer<OnboardingWizardScreen>(this), banner] {
      if (self) self->state_->toggleBanner(banner);
    });
    card->setProperty("link", read::text(banner.value("image_url")));
    card->setProperty("selected", selected);
    card->setStyleSheet(QStringLiteral("QFrame#wizard_banner_card { border: %1px solid %2; border-radius: 14px; background: %3; }")
                            .arg(selected ? 3 : 1)
                            .arg(hex(selected ? palette::kEmerald600 : ui::ui_palette::kSlate200), hex(ui::colors::kSlate100)));
    const QMargins m = col->contentsMargins();
    const int cardW = gridded ? qMin(460, (w - m.left() - m.right() - 14) / 2) : w - m.left() - m.right();
    card->setFixedSize(cardW, gridded ? int(cardW / 2.2) : 140);
    auto* fallback = new ui::GlyphTile(ui::Glyph::Image, 40, QColor::fromRgba(ui::ui_palette::kSlate400), QColor::fromRgba(ui::colors::kSlate100), 10, 28);
    auto* image = ui::corsSafeNetworkImage(fallback, formatOnboardingImageUrl(read::text(banner.value("image_url"))));
    image->setFit(ui::CorsSafeNetworkImage::Fit::Cover);
    image->setCornerRadius(12);
    const QString titleText = read::absent(banner.value("title")) ? kBannerFallbackTitle : read::text(banner.value("title"));
    auto* title = wform::label(titleText, {14, QFont::Bold, ui::ui_palette::kWhite}, nullptr, wform::Fit::OneLine);
    title->setStyleSheet(title->styleSheet() + QStringLiteral("background: rgba(0,0,0,140); border-radius: 8px; padding: 4px 8px;"));
    auto* overlay = new QGridLayout(card);
    overlay->setContentsMargins(3, 3, 3, 3);
    overlay->addWidget(image, 0, 0, 2, 2);
    overlay->addWidget(selectionCircle(selected, 24), 0, 1, Qt::AlignTop | Qt::AlignRight);
    overlay->addWidget(title, 1, 0, 1, 2, Qt::AlignBottom | Qt::AlignLeft);
    grid->addWidget(card, gridded ? i / 2 : i, gridded ? i % 2 : 0);
    ++i;
  }
  col->addLayout(grid);
  col->addStretch(1);
  return scrolling(page, QStringLiteral("wizard_banners_scroll"));
}

// ---------------------------------------------------------------- tables

QWidget* OnboardingWizardScreen::buildTablesStep() {
  auto* page = new QWidget;
  const int w = contentWidth();
  QVBoxLayout* col = pageColumn(page, w);
  col->addWidget(wform::label(QStringLiteral("🪑 ตั้งค่าจำนวนโต๊ะในร้าน"), {w < 480 ? 20.0 : 24.0, QFont::Bold, ui::colors::kSlate900}));
  const auto card = [](const QString& name, QRgb ground) {
    auto* f = new QFrame;
    f->setObjectName(name);
    f->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 16px; }")
                         .arg(name, hex(ground), hex(ui::ui_palette::kSlate200)));
    return f;
  };
  QFrame* countCard = card(QStringLiteral("wizard_count_card"), ui::ui_palette::kWhite);
  auto* minus = new QPushButton;
  minus->setObjectName(QStringLiteral("wizard_table_minus"));
  minus->setFixedSize(44, 44);
  minus->setIcon(ui::glyphIcon(ui::Glyph::Minus, QColor::fromRgba(ui::colors::kSlate800)));
  connect(minus, &QPushButton::clicked, this, [self = QPointer<OnboardingWizardScreen>(this)] {
    if (self) self->state_->stepTables(-1);
  });
  tableField_ = new QLineEdit(state_->tableCountText);
  tableField_->setObjectName(QStringLiteral("wizard_table_field"));
  tableField_->setFixedWidth(90);
  tableField_->setAlignment(Qt::AlignCenter);
  tableField_->setStyleSheet(QStringLiteral("QLineEdit { font-size: 26px; font-weight: 700; color: %1; border: 1px solid %2; "
                                            "border-radius: 10px; }")
                                 .arg(hex(palette::kEmerald600), hex(ui::ui_palette::kSlate200)));
  connect(tableField_, &QLineEdit::textEdited, this, [self = QPointer<OnboardingWizardScreen>(this)](const QString& t) {
    if (self) self->state_->typeTableCount(t);
  });
  auto* plus = new QPushButton;
  plus->setObjectName(QStringLiteral("wizard_table_plus"));
  plus->setFixedSize(44, 44);
  plus->setIcon(ui::glyphIcon(ui::Glyph::Plus, Qt::white));
  plus->setStyleSheet(QStringLiteral("QPushButton { background: %1; border-radius: 10px; }").arg(hex(palette::kEmerald600)));
  connect(plus, &QPushButton::clicked, this, [self = QPointer<OnboardingWizardScreen>(this)] {
    if (self) self->state_->stepTables(1);
  });
  auto* chips = new QHBoxLayout;
  chips->setSpacing(8);
  for (int v : {4, 6, 8, 10, 15, 20, 50, 100}) {
    const bool on = state_->tableCount == v;
    wform::ButtonLook look = on ? wform::filled(palette::kEmerald600) : wform::outlined(ui::ui_palette::kSlate700, ui::ui_palette::kSlate200);
    look.height = 32;
    look.radius = 16;
    auto* chip = wform::button(QStringLiteral("%1 โต๊ะ").arg(v), look);
    chip->setObjectName(QStringLiteral("wizard_quick_%1").arg(v));
    chip->setCheckable(true);
    chip->setChecked(on);
    connect(chip, &QPushButton::clicked, this, [self = QPointer<OnboardingWizardScreen>(this), v] {
      if (self) self->state_->setTableCount(v);
    });
    chips->addWidget(chip);
  }
  chips->addStretch(1);
  auto* countCol = ui::column({ui::item(wform::label(QStringLiteral("ระบุจำนวนโต๊ะที่ต้องการ"), {14, QFont::Bold, ui::colors::kSlate900}), 0, Qt::AlignHCenter),
                               ui::row({ui::stretch(), minus, tableField_, plus, ui::stretch()}, 12)},
                              12, QMargins(16, 16, 16, 16));
  countCol->addLayout(chips);
  countCard->setLayout(countCol);
  col->addWidget(countCard);

  QFrame* previewCard = card(QStringLiteral("wizard_preview_card"), ui::ui_palette::kWhite);
  auto* preview = new TablePreview(state_->tableCount);
  ui::hold(previewCard, ui::column({wform::label(QStringLiteral("ตัวอย่างโต๊ะที่จะเปิดใช้งาน (%1 โต๊ะ):").arg(state_->tableCount),
                                                 {13.5, QFont::Bold, ui::colors::kSlate900}),
                                    preview},
                                   10, QMargins(16, 14, 16, 16)));
  col->addWidget(previewCard);

  QStringList names;
  for (const QVariantMap& t : state_->storeTypes)
    if (state_->selectedStoreTypes.contains(read::integerOr(t.value("id"), -1))) names << read::text(t.value("name"));
  QFrame* summary = card(QStringLiteral("wizard_summary_card"), ui::ui_palette::kGreen50);
  auto* summaryText = wform::label(QStringLiteral("ประเภทร้าน: %1\nเมนูที่เลือก: %2 รายการ\nโต๊ะพร้อม QR Code: %3 โต๊ะ (T-1 ถึง T-%3)")
                                       .arg(names.join(QStringLiteral(", ")))
                                       .arg(state_->selectedProducts.size())
                                       .arg(state_->tableCount),
                                   {13, QFont::Normal, ui::ui_palette::kGreen900}, nullptr, wform::Fit::Wrap);
  summaryText->setObjectName(QStringLiteral("wizard_summary_text"));
  ui::hold(summary, ui::column({wform::label(QStringLiteral("✓ พร้อมเปิดร้านทันที!"), {15, QFont::Bold, palette::kEmerald600}), summaryText},
                               6, QMargins(16, 14, 16, 16)));
  col->addWidget(summary);
  col->addStretch(1);
  return scrolling(page, QStringLiteral("wizard_tables_scroll"));
}

}  // namespace qv::onboarding
