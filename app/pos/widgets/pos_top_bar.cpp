/*
 * Paints the bar's buttons by hand and fits them to the screen width. setParams stores the
 * parameters and runs relayout, which writes sizes, labels, badge and active state straight into
 * the buttons' public fields and then asks for a repaint. A button compares those fields with the
 * ones it last painted and redraws its cached picture only when they differ. Taps run back through
 * onTap lambdas wired once in the constructor; they read params_ at the moment of the tap, so
 * replaced callbacks need no rewiring.
 */
#include "pos/widgets/pos_top_bar.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <optional>

#include "ui/app_icons.h"
#include "ui/painted_cache.h"
#include "ui/soft_shadow.h"
#include "ui/responsive_rules.h"
#include "ui/theme_tokens.h"
#include "pos/widgets/pos_palette.h"

namespace qv::ui {

namespace {

using namespace pos_palette;
// Also the glyph colour of a square button without the QR style.
constexpr QRgb kActiveFill = ui::pos_palette::kDark;
constexpr QRgb kInactiveInk = ui::colors::kSlate500;
constexpr QRgb kBadge = ui::scale::kOrange500;
}  // namespace

// A square button or one segment of the mode switch, painted.
class PosTopBarButton : public QWidget {
 public:
  enum class Kind { Square, Segment };
  PosTopBarButton(Kind kind, Glyph glyph, QWidget* parent) : QWidget(parent), kind_(kind), glyph_(glyph) {
    setCursor(Qt::PointingHandCursor);
  }
  // Plain fields without setters: whoever changes one must call update() itself, as relayout does.
  std::function<void()> onTap;
  QString label;
  std::optional<int> badge;
  bool active = false;
  double radius = 20;
  bool qrStyle = false;

 protected:
  // The glyph's paths and the shaped label are drawn once and copied while
  // the button shows the same: the bar lies under every modal's barrier and
  // is repainted whole with it.
  void paintEvent(QPaintEvent*) override {
    // The values follow the order of Look's fields. Kind and glyph are left out because they are
    // set only at construction.
    const Look look{label, badge, active, radius, qrStyle};
    const bool stale = !painted_ || !(*painted_ == look);
    painted_ = look;
    ui::paintThroughCache(*this, cache_, stale, [this](QPainter& p) { paintButton(p); });
  }
  void paintButton(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing);
    QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
    if (kind_ == Kind::Square) {
      p.setPen(qrStyle ? Qt::NoPen : QPen(color(kBorder), 1));
      p.setBrush(qrStyle ? color(ui::scale::kOrange50) : QColor(Qt::white));
      if (qrStyle) p.setPen(QPen(color(ui::scale::kOrange200), 1));
      p.drawRoundedRect(r, radius, radius);
      // The glyph takes 42% of the shorter side: a 48 px button leaves 46 px inside the inset, so
      // 19.32 px.
      const double is = std::min(r.width(), r.height()) * 0.42;
      paintGlyph(p, QRectF(r.center().x() - is / 2, r.center().y() - is / 2, is, is), glyph_,
                 qrStyle ? color(ui::scale::kOrange600) : color(kActiveFill));
      return;
    }
    if (active) {
      // Slightly larger when active.
      const QPointF c = r.center();
      // Scaling works from the origin, so the centre is moved there and back; otherwise the
      // segment would grow to the right and down. The transform stays on, so glyph, label and
      // badge grow too.
      p.translate(c);
      p.scale(1.02, 1.02);
      p.translate(-c);
      paintSoftShadow(p, r, radius, SoftShadow{QColor(41, 37, 36, 42), 3, 0.5, 0, 0.5, false});
      p.setPen(Qt::NoPen);
      p.setBrush(color(kActiveFill));
      p.drawRoundedRect(r, radius, radius);
    }
    const QColor ink = active ? QColor(Qt::white) : color(kInactiveInk);
    // In the 64 px bar a segment is 56 px high and r 54, giving a 20 px glyph and 15 px text; in
    // the 48 px bar r is 38, giving 17.1 and 13.
    const double is = std::min(20.0, r.height() * 0.45);
    const QFont f = appFont(r.height() > 44 ? 15 : 13, QFont::DemiBold, "Kanit");
    const QFontMetricsF fm(f);
    const QFont bf = appFont(11, QFont::Bold);
    const QFontMetricsF bfm(bf);
    const bool showBadge = badge && *badge > 0;
    const QString badgeText = showBadge ? QString::number(*badge) : QString();
    // Six pixels of padding on each side, and never narrower than the pill's height of 20, so a
    // single digit sits in a circle.
    const double badgeW = showBadge ? std::max(20.0, bfm.horizontalAdvance(badgeText) + 12) : 0;
    const double labelW = label.isEmpty() ? 0 : fm.horizontalAdvance(label);
    // Glyph, label and badge are centred as one group: 20 + (8 + 40) + (6 + 20) = 94, so drawing
    // starts 47 left of the centre. Absent parts take their gap with them.
    const double total = is + (labelW > 0 ? 8 + labelW : 0) + (showBadge ? 6 + badgeW : 0);
    double x = r.center().x() - total / 2;
    paintGlyph(p, QRectF(x, r.center().y() - is / 2, is, is), glyph_, ink);
    x += is;
    if (labelW > 0) {
      x += 8;
      p.setFont(f);
      p.setPen(ink);
      p.drawText(QRectF(x, r.top(), labelW + 2, r.height()), Qt::AlignLeft | Qt::AlignVCenter, label);
      x += labelW;
    }
    if (showBadge) {
      x += 6;
      const QRectF pill(x, r.center().y() - 10, badgeW, 20);
      p.setPen(Qt::NoPen);
      p.setBrush(color(kBadge));
      p.drawRoundedRect(pill, 10, 10);
      p.setFont(bf);
      p.setPen(Qt::white);
      p.drawText(pill, Qt::AlignCenter, badgeText);
    }
  }
  // An ignored press would pass to the parent, and the release that makes the tap would not come
  // here.
  void mousePressEvent(QMouseEvent* e) override { e->accept(); }
  void mouseReleaseEvent(QMouseEvent* e) override {
    // A tap counts on release inside the button, so sliding off before letting go cancels it.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onTap) onTap();
  }

 private:
  // What a painting shows besides the size.
  struct Look {
    QString label;
    std::optional<int> badge;
    bool active;
    double radius;
    bool qrStyle;
    bool operator==(const Look&) const = default;
  };
  Kind kind_;
  Glyph glyph_;
  QPixmap cache_;
  std::optional<Look> painted_;
};

namespace {
// The white box that holds the two segments.
class SwitchBox : public QWidget {
 public:
  using QWidget::QWidget;
  double radius = 20;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color(kBorder), 1));
    p.setBrush(Qt::white);
    // The half pixel puts the one-pixel pen on whole pixels, so the border stays sharp.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
  }
};
}  // namespace

PosTopBar::PosTopBar(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("pos_top_bar"));
  auto* lay = new QHBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  menu_ = new PosTopBarButton(PosTopBarButton::Kind::Square, Glyph::Menu, this);
  menu_->setObjectName(QStringLiteral("pos_menu_button"));
  menu_->setAccessibleName(QStringLiteral("เมนู"));
  lay->addWidget(menu_);
  auto* box = new SwitchBox(this);
  switch_ = box;
  switch_->setObjectName(QStringLiteral("pos_mode_switch"));
  auto* sl = new QHBoxLayout(switch_);
  sl->setContentsMargins(4, 4, 4, 4);
  sl->setSpacing(4);
  tables_ = new PosTopBarButton(PosTopBarButton::Kind::Segment, Glyph::Receipt, switch_);
  tables_->setObjectName(QStringLiteral("pos_mode_tables"));
  sell_ = new PosTopBarButton(PosTopBarButton::Kind::Segment, Glyph::Grid, switch_);
  sell_->setObjectName(QStringLiteral("pos_mode_pos"));
  sell_->label = QStringLiteral("POS");
  sl->addWidget(tables_, 1);
  sl->addWidget(sell_, 1);
  // The stretch gives the switch all the width that the square buttons leave.
  lay->addWidget(switch_, 1);
  qr_ = new PosTopBarButton(PosTopBarButton::Kind::Square, Glyph::Qr, this);
  qr_->setObjectName(QStringLiteral("pos_table_qr_button"));
  qr_->setAccessibleName(QStringLiteral("QR โต๊ะ"));
  qr_->qrStyle = true;
  lay->addWidget(qr_);
  tables_->onTap = [this] {
    if (params_.onModeChanged) params_.onModeChanged(QStringLiteral("tables"));
  };
  sell_->onTap = [this] {
    if (params_.onModeChanged) params_.onModeChanged(QStringLiteral("pos"));
  };
  menu_->onTap = [this] {
    if (params_.onMenuPressed) params_.onMenuPressed();
  };
  qr_->onTap = [this] {
    if (params_.onTableQrPressed) params_.onTableQrPressed();
  };
  // Applies the default parameters, so the bar has its sizes before the first setParams: no QR
  // button, and segments that are disabled.
  relayout();
}

// A 360 px screen gets no text, so the segment shows only its glyph and any badge.
QString PosTopBar::tablesLabelFor(double screenWidth) {
  if (screenWidth >= kWideBreakpoint) return kTablesLabelWide;
  if (screenWidth >= 390) return kTablesLabel;
  return {};
}

void PosTopBar::setParams(Params params) {
  params_ = std::move(params);
  relayout();
}

void PosTopBar::relayout() {
  const bool wide = params_.screenWidth >= kWideBreakpoint;
  const int h = wide ? 64 : 48;
  setFixedHeight(h);
  static_cast<QHBoxLayout*>(layout())->setSpacing(wide ? 12 : 8);
  menu_->radius = wide ? 20 : 16;
  menu_->setFixedSize(h, h);
  qr_->radius = wide ? 20 : 16;
  qr_->setFixedSize(h, h);
  // The layout skips a hidden button along with its spacing, and the switch widens into the place.
  qr_->setVisible(bool(params_.onTableQrPressed));
  static_cast<SwitchBox*>(switch_)->radius = wide ? 20 : 16;
  for (PosTopBarButton* s : {tables_, sell_}) {
    // Four less than the box's radius, which is the box's margin, so the inner and outer corners
    // run parallel.
    s->radius = wide ? 16 : 12;
    s->setEnabled(bool(params_.onModeChanged));
    s->setCursor(params_.onModeChanged ? Qt::PointingHandCursor : Qt::ArrowCursor);
  }
  tables_->label = tablesLabelFor(params_.screenWidth);
  tables_->badge = params_.unpaidTableCount;
  // A mode other than these two leaves both segments inactive.
  tables_->active = params_.posMode == QLatin1String("tables");
  sell_->active = params_.posMode == QLatin1String("pos");
  for (QWidget* w : {static_cast<QWidget*>(menu_), switch_, static_cast<QWidget*>(tables_),
                     static_cast<QWidget*>(sell_), static_cast<QWidget*>(qr_)})
    w->update();
}

QWidget* PosTopBar::menuButton() const { return menu_; }
// isHidden tells whether the button itself was hidden, so the answer holds even while the bar is
// not on screen yet.
QWidget* PosTopBar::qrButton() const { return qr_->isHidden() ? nullptr : qr_; }
QWidget* PosTopBar::segment(const QString& mode) const {
  return mode == QLatin1String("tables") ? tables_ : mode == QLatin1String("pos") ? sell_ : nullptr;
}
QString PosTopBar::segmentLabel(const QString& mode) const {
  // The cast holds because segment returns one of the two buttons or null.
  auto* s = static_cast<PosTopBarButton*>(segment(mode));
  return s ? s->label : QString();
}
std::optional<int> PosTopBar::segmentBadge(const QString& mode) const {
  auto* s = static_cast<PosTopBarButton*>(segment(mode));
  // Follows the painting, which draws no badge for zero or less.
  if (!s || !s->badge || *s->badge <= 0) return std::nullopt;
  return s->badge;
}
bool PosTopBar::segmentActive(const QString& mode) const {
  auto* s = static_cast<PosTopBarButton*>(segment(mode));
  return s && s->active;
}

}  // namespace qv::ui
