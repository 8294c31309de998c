/*
 * Builds the custom-painted widgets of a reorderable list and the floating buttons beside it. The
 * helpers in the unnamed namespace measure and paint themselves, while the banner and the button
 * group create them, wire their clicks to callbacks and change mode when the owner calls
 * setSaving, setState or setActions. The offsets in a paintEvent() repeat the numbers summed in
 * the matching sizeHint() or layout margins, so the two must change together. The drag card paints
 * a hidden child through a pixmap; the slide item moves a real widget by adding a shrinking shift
 * to its layout place.
 */
#include "ui/reorder_ui_widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <cmath>

#include "ui/app_icons.h"
#include "ui/theme_tokens.h"
#include "ui/soft_shadow.h"
#include "ui/tween.h"
#include "ui/colour_scale.h"

namespace qv::ui {

namespace {

constexpr QRgb kBannerFill = ui::scale::kGreen50;
constexpr QRgb kBannerBorder = ui::scale::kGreen200;
constexpr QRgb kDeleteRed = ui::colors::kError;
constexpr int kFabShadow = 6;  // room around a floating button for its shadow

void paintTick(QPainter& p, const QRectF& box, const QColor& c) {
  p.save();
  p.setPen(QPen(c, box.width() * 0.12, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  QPainterPath tick;
  tick.moveTo(box.left() + box.width() * 0.2, box.top() + box.height() * 0.52);
  tick.lineTo(box.left() + box.width() * 0.42, box.top() + box.height() * 0.74);
  tick.lineTo(box.left() + box.width() * 0.82, box.top() + box.height() * 0.3);
  p.drawPath(tick);
  p.restore();
}

// A text-only button ("ยกเลิก").
class TextButton : public QAbstractButton {
 public:
  TextButton(const QString& text, QRgb color, QWidget* parent) : QAbstractButton(parent), color_(color) {
    setText(text);
    setFont(appFont(14, QFont::DemiBold));
    setCursor(Qt::PointingHandCursor);
  }
  QSize sizeHint() const override {
    const QFontMetrics fm(font());
    // 12 px of room on each side of the text, and at least 36 px high: a font 18 px high would
    // give 32, so 36 is used.
    return {fm.horizontalAdvance(text()) + 24, std::max(36, fm.height() + 14)};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (isDown() && isEnabled()) {
      p.setPen(Qt::NoPen);
      p.setBrush(withAlpha(color_, 0.1));
      p.drawRoundedRect(QRectF(rect()), 10, 10);
    }
    // Disabled text fades to 38 %; the banner disables its cancel button this way while saving.
    p.setPen(isEnabled() ? color(color_) : withAlpha(color_, 0.38));
    p.drawText(rect(), Qt::AlignCenter, text());
  }

 private:
  QRgb color_;
};

// A round floating button with one glyph (tools, add) or, when it has a
// label, a wide pill with the glyph and the label (delete).
class FabButton : public QAbstractButton {
 public:
  FabButton(Glyph glyph, int diameter, QRgb fill, const QString& label, QWidget* parent)
      : QAbstractButton(parent), glyph_(glyph), diameter_(diameter), fill_(fill) {
    // The text doubles as the mode switch: sizeHint() and paintEvent() draw a circle when it is
    // empty and a pill otherwise.
    setText(label);
    setFont(appFont(15, QFont::Bold));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  }
  Glyph glyph() const { return glyph_; }
  QSize sizeHint() const override {
    int w = diameter_;
    // Left pad, glyph, gap, text and right pad. A label 30 px wide gives 108, and 120 with the
    // shadow room on both sides.
    if (!text().isEmpty()) w = 20 + 24 + 10 + QFontMetrics(font()).horizontalAdvance(text()) + 24;
    return {w + 2 * kFabShadow, diameter_ + 2 * kFabShadow};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The body sits 2 px above the middle, leaving 4 px over it and 8 px under it, because the
    // shadow falls downwards. At the hinted size the body is again exactly diameter_ high: 68 - 4
    // - 8 = 56.
    const QRectF body = QRectF(rect()).adjusted(kFabShadow, kFabShadow - 2, -kFabShadow, -kFabShadow - 2);
    // Half the height as radius turns the square body into a circle.
    const double r = text().isEmpty() ? body.height() / 2 : 16;
    paintSoftShadow(p, body, r, SoftShadow::blurred(QColor(15, 23, 42, 60), 8, 3));
    p.setPen(Qt::NoPen);
    p.setBrush(isDown() ? color(fill_).darker(115) : color(fill_));
    p.drawRoundedRect(body, r, r);
    // The round form scales its glyph with the body, 25 px in a 56 px button and 18 px in a 40 px
    // one; the pill keeps the 24 px that sizeHint() counts.
    const double g = text().isEmpty() ? std::round(body.height() * 0.45) : 24;
    // White ink would vanish on a white fill, so that one fill gets dark ink.
    const QColor ink = fill_ == ui::scale::kWhite ? color(colors::kSlate900) : QColor(Qt::white);
    if (text().isEmpty()) {
      paintGlyph(p, QRectF(body.center().x() - g / 2, body.center().y() - g / 2, g, g), glyph_, ink);
    } else {
      const QRectF icon(body.left() + 20, body.center().y() - g / 2, g, g);
      paintGlyph(p, icon, glyph_, ink);
      p.setPen(ink);
      // Starts after the pad, glyph and gap. Insetting the right by 20 rather than the 24 in
      // sizeHint() leaves the text 4 px more than its measured width.
      p.drawText(body.adjusted(20 + g + 10, 0, -20, 0), Qt::AlignVCenter | Qt::AlignLeft, text());
    }
  }

 private:
  Glyph glyph_;
  int diameter_;
  QRgb fill_;
};

// One entry of the tools card: a tinted square with the icon, then the label.
class ToolEntry : public QAbstractButton {
 public:
  // Keeps its own copy of the action for painting. The tap is not handled here;
  // FloatingToolsAndAddFab::rebuild() connects it.
  ToolEntry(const FloatingToolAction& action, QWidget* parent) : QAbstractButton(parent), action_(action) {
    setText(action.label);
    setFont(appFont(14, QFont::DemiBold));
    setCursor(Qt::PointingHandCursor);
    // Every entry shares this name, and actionEntries() finds them by it, so both strings must
    // stay the same.
    setObjectName(QStringLiteral("floating_tool_action"));
  }
  QSize sizeHint() const override { return {12 + 34 + 12 + QFontMetrics(font()).horizontalAdvance(text()) + 16, 46}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (isDown()) {
      p.setPen(Qt::NoPen);
      p.setBrush(color(colors::kSlate100));
      p.drawRoundedRect(QRectF(rect()).adjusted(2, 1, -2, -1), 10, 10);
    }
    const QRectF square(12, (height() - 34) / 2.0, 34, 34);
    // An action without a valid colour falls back to slate.
    const QColor tint = action_.color.isValid() ? action_.color : color(colors::kSlate800);
    QColor pale = tint;
    // Scales the tint's own alpha instead of replacing it, so a half-transparent tint gives a
    // square at 6 %, not 12 %.
    pale.setAlphaF(float(tint.alphaF() * 0.12));
    p.setPen(Qt::NoPen);
    p.setBrush(pale);
    p.drawRoundedRect(square, 10, 10);
    // A null icon leaves just the tinted square. The 8 px inset makes the icon 18 px.
    if (!action_.icon.isNull()) paintTintedIcon(p, square.adjusted(8, 8, -8, -8), action_.icon, tint);
    p.setPen(color(colors::kSlate800));
    p.drawText(QRectF(square.right() + 12, 0, width() - square.right() - 12, height()),
               Qt::AlignVCenter | Qt::AlignLeft, text());
  }

 private:
  FloatingToolAction action_;
};

// The white rounded card that holds the tool entries.
class ToolsCard : public QWidget {
 public:
  explicit ToolsCard(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("floating_tools_card"));
    auto* v = new QVBoxLayout(this);
    // The shadow room plus 6 px of padding, so that entries lie inside the body painted below and
    // not on its shadow.
    v->setContentsMargins(kFabShadow + 6, kFabShadow + 6, kFabShadow + 6, kFabShadow + 6);
    v->setSpacing(2);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF body = QRectF(rect()).adjusted(kFabShadow, kFabShadow - 2, -kFabShadow, -kFabShadow - 2);
    paintSoftShadow(p, body, 18, SoftShadow::blurred(QColor(15, 23, 42, 45), 10, 3));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRoundedRect(body, 18, 18);
  }
};

}  // namespace

// ---- ReorderModeBanner ----

class ReorderModeBanner::SaveButton : public QAbstractButton {
 public:
  // Sets no text: the button has no label until setSaving() is called, which the banner's
  // constructor does last.
  explicit SaveButton(QWidget* parent) : QAbstractButton(parent), spin_(new Tween(900, QEasingCurve::Linear, this)) {
    setFont(appFont(14, QFont::Bold));
    setCursor(Qt::PointingHandCursor);
    setObjectName(QStringLiteral("reorder_save"));
    spin_->setRepeating(true);
    connect(spin_, &Tween::valueChanged, this, [this] { update(); });
  }
  void setSaving(bool saving) {
    saving_ = saving;
    setText(saving ? QStringLiteral("กำลังบันทึก...") : QStringLiteral("บันทึก"));
    if (saving)
      spin_->start();
    else
      spin_->stop();
    // The two labels differ in width, so the layout has to ask for sizeHint() again.
    updateGeometry();
    update();
  }
  bool spinning() const { return spin_->isRunning(); }
  QSize sizeHint() const override {
    const QFontMetrics fm(font());
    return {16 + 18 + 8 + fm.horizontalAdvance(text()) + 18, std::max(38, fm.height() + 14)};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = color(colors::kBrandGreen);
    if (isDown()) fill = fill.darker(112);
    // Comes after the pressed shade so that the disabled look wins when both apply.
    if (!isEnabled()) fill = withAlpha(colors::kBrandGreen, 0.6);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(rect()), 12, 12);
    const QRectF icon(16, (height() - 16) / 2.0, 16, 16);
    if (saving_) {
      // Indeterminate circle: a quarter-and-a-bit arc turning.
      p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
      p.setBrush(Qt::NoBrush);
      // QPainter counts arc angles in sixteenths of a degree, counter-clockwise, so the minus sign
      // makes the arc turn clockwise. A progress of 0.25 gives -1440, a quarter turn; the arc
      // itself spans 100 degrees.
      const int start = int(-spin_->progress() * 360 * 16);
      p.drawArc(icon.adjusted(1, 1, -1, -1), start, 100 * 16);
    } else {
      paintTick(p, icon, Qt::white);
    }
    p.setPen(Qt::white);
    p.drawText(QRectF(icon.right() + 8, 0, width() - icon.right() - 8 - 14, height()), Qt::AlignVCenter | Qt::AlignLeft,
               text());
  }

 private:
  Tween* spin_;
  bool saving_ = false;
};

ReorderModeBanner::ReorderModeBanner(QString title, QString subtitle, bool saving, std::function<void()> onCancel,
                                     std::function<void()> onSave, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("reorder_mode_banner"));
  auto* row = new QHBoxLayout(this);
  // The left margin keeps free the 36 px icon tile, which is no widget but is painted by
  // paintEvent() at x = 14.
  row->setContentsMargins(14 + 36 + 12, 12, 14, 12);
  row->setSpacing(10);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  title_ = new QLabel(this);
  // Plain text shows characters such as < and & as typed instead of reading them as markup.
  title_->setTextFormat(Qt::PlainText);
  title_->setFont(appFont(15, QFont::Bold));
  title_->setStyleSheet(QStringLiteral("color:%1").arg(ui::css(ui::colors::kSlate900)));
  subtitle_ = new QLabel(this);
  subtitle_->setTextFormat(Qt::PlainText);
  subtitle_->setFont(appFont(12.5));
  subtitle_->setStyleSheet(QStringLiteral("color:%1").arg(ui::css(ui::colors::kBrandGreenDark)));
  subtitle_->setWordWrap(true);
  texts->addWidget(title_);
  texts->addWidget(subtitle_);
  row->addLayout(texts, 1);
  cancel_ = new TextButton(QStringLiteral("ยกเลิก"), colors::kSlate500, this);
  cancel_->setObjectName(QStringLiteral("reorder_cancel"));
  save_ = new SaveButton(this);
  row->addWidget(cancel_);
  row->addWidget(save_);
  // The guarded callbacks run at most once per click; the screen rebuilds us.
  connect(cancel_, &QAbstractButton::clicked, this, [cb = std::move(onCancel)] {
    // Calling an empty std::function throws, so a missing callback has to be skipped.
    if (cb) cb();
  });
  connect(save_, &QAbstractButton::clicked, this, [cb = std::move(onSave)] {
    if (cb) cb();
  });
  // These run last because they write to the labels and buttons made above.
  setTitle(title);
  setSubtitle(subtitle);
  setSaving(saving);
}

void ReorderModeBanner::setTitle(const QString& title) { title_->setText(title); }
void ReorderModeBanner::setSubtitle(const QString& subtitle) { subtitle_->setText(subtitle); }

// The owner must call this around a save, as a click on save only runs the callback. Disabling
// both buttons stops further clicks from starting a second save or a cancel meanwhile.
void ReorderModeBanner::setSaving(bool saving) {
  saving_ = saving;
  cancel_->setEnabled(!saving);
  save_->setEnabled(!saving);
  // The cast holds because the constructor puts nothing but a SaveButton in save_; the header can
  // only name the base type, since the class is defined here.
  static_cast<SaveButton*>(save_)->setSaving(saving);
}

void ReorderModeBanner::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Half a pixel inwards, so the 1 px border falls on whole pixels and is not cut at the widget's
  // edge.
  const QRectF body = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.setPen(QPen(color(kBannerBorder), 1));
  p.setBrush(color(kBannerFill));
  p.drawRoundedRect(body, 14, 14);
  const QRectF tile(14, (height() - 36) / 2.0, 36, 36);
  p.setPen(Qt::NoPen);
  p.setBrush(color(colors::kBrandGreenPale));
  p.drawRoundedRect(tile, 10, 10);
  paintGlyph(p, tile.adjusted(8, 8, -8, -8), Glyph::Swap, color(colors::kBrandGreen));
}

// ---- FloatingToolsAndAddFab ----

FloatingToolsAndAddFab::FloatingToolsAndAddFab(Config config, QWidget* parent)
    : QWidget(parent), config_(std::move(config)), column_(new QVBoxLayout(this)) {
  setObjectName(QStringLiteral("floating_tools_and_add_fab"));
  setAttribute(Qt::WA_TranslucentBackground);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(4);
  rebuild();
}

// Unchanged flags return early and keep the present buttons alive. The group never flips a flag
// itself: a click on the tools button only runs onToggleTools, and the owner answers by calling
// this.
void FloatingToolsAndAddFab::setState(bool toolsOpen, bool selectionMode, int selectedCount) {
  if (config_.toolsOpen == toolsOpen && config_.selectionMode == selectionMode &&
      config_.selectedCount == selectedCount && content_)
    return;
  config_.toolsOpen = toolsOpen;
  config_.selectionMode = selectionMode;
  config_.selectedCount = selectedCount;
  rebuild();
}

void FloatingToolsAndAddFab::setActions(QList<FloatingToolAction> actions) {
  config_.actions = std::move(actions);
  // Rebuilds without comparing, since the std::function inside an action has no equality test.
  rebuild();
}

QList<QAbstractButton*> FloatingToolsAndAddFab::actionEntries() const {
  // There is no card in selection mode or while the tools are closed. Searching from card_ also
  // leaves out the entries of an old card still waiting for deletion.
  if (!card_) return {};
  return card_->findChildren<QAbstractButton*>(QStringLiteral("floating_tool_action"));
}

void FloatingToolsAndAddFab::rebuild() {
  // The group is stateless: build it afresh for the current flags. A button
  // may be the one whose click asked for this, so the old one goes later.
  if (content_) {
    // A layout gives hidden widgets no space, so the old content does not push the new one aside
    // until it is deleted.
    content_->hide();
    content_->deleteLater();
  }
  content_ = new QWidget(this);
  column_->addWidget(content_, 0, Qt::AlignRight | Qt::AlignBottom);
  auto* v = new QVBoxLayout(content_);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(4);
  // The QPointers would clear themselves only once the old buttons are really deleted, so they are
  // reset by hand; otherwise a getter could return a button of the previous state.
  add_ = nullptr;
  tools_ = nullptr;
  delete_ = nullptr;
  card_ = nullptr;
  // Takes a pointer to a Config member rather than the callback, so the callback is looked up in
  // config_ at the time of the click.
  auto run = [this](std::function<void()> FloatingToolsAndAddFab::Config::*member) {
    return [this, member] {
      // Copied: the callback may rebuild this group.
      const std::function<void()> cb = config_.*member;
      if (cb) cb();
    };
  };
  if (config_.selectionMode) {
    // The count is always a non-empty label, even "0", so this button always takes the pill form.
    auto* del = new FabButton(Glyph::Delete, 56, kDeleteRed, QString::number(config_.selectedCount), content_);
    del->setObjectName(config_.deleteTag);
    connect(del, &QAbstractButton::clicked, this, run(&Config::onDeleteSelected));
    v->addWidget(del, 0, Qt::AlignRight);
    delete_ = del;
  } else {
    if (config_.toolsOpen) {
      auto* card = new ToolsCard(content_);
      for (const FloatingToolAction& a : config_.actions) {
        auto* entry = new ToolEntry(a, card);
        // The connection holds its own copy of onTap and does not depend on config_.actions, which
        // setActions() replaces.
        connect(entry, &QAbstractButton::clicked, this, [cb = a.onTap] {
          if (cb) cb();
        });
        card->layout()->addWidget(entry);
      }
      v->addWidget(card, 0, Qt::AlignRight);
      card_ = card;
    }
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    // Takes up the spare width when the card above is wider, keeping both buttons at the right.
    row->addStretch(1);
    auto* tools = new FabButton(config_.toolsOpen ? Glyph::Close : Glyph::Tune, 40, ui::scale::kWhite, {}, content_);
    tools->setObjectName(config_.toolsTag);
    connect(tools, &QAbstractButton::clicked, this, run(&Config::onToggleTools));
    auto* add = new FabButton(Glyph::Plus, 56, colors::kSlate900, {}, content_);
    add->setObjectName(config_.addTag);
    connect(add, &QAbstractButton::clicked, this, run(&Config::onAdd));
    row->addWidget(tools, 0, Qt::AlignVCenter);
    row->addWidget(add, 0, Qt::AlignVCenter);
    v->addLayout(row);
    tools_ = tools;
    add_ = add;
  }
  // A child created under an already visible parent stays hidden until it is shown.
  content_->show();
  updateGeometry();
  // adjustSize() keeps the top left corner, so opening the card grows the group downwards and to
  // the right unless whoever places the group moves it again.
  adjustSize();
}

// ---- IosDragFeedbackCard ----

IosDragFeedbackCard::IosDragFeedbackCard(QWidget* child, double width, double height, QWidget* parent)
    : QWidget(parent), child_(child), box_(std::max(1.0, width), std::max(1.0, height)) {
  setObjectName(QStringLiteral("ios_drag_feedback_card"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_TranslucentBackground);
  setAttribute(Qt::WA_NoSystemBackground);
  setFocusPolicy(Qt::NoFocus);
  // Room for the 4 % growth on each side and the wide shadow below.
  margin_ = 28 + int(std::ceil(std::max(box_.width(), box_.height()) * (kScale - 1) / 2));
  // Half the growth of the longer side is added to the 28 px of shadow room. For a 310 x 60 box
  // that is 6.2, rounded up to 7, so margin_ is 35.
  if (child_) {
    // Reparenting makes the card the owner, so the child is deleted with it. It also resets the
    // child's position, so the geometry is set afterwards.
    child_->setParent(this);
    child_->setAttribute(Qt::WA_TransparentForMouseEvents);
    child_->setGeometry(margin_, margin_, int(std::round(box_.width())), int(std::round(box_.height())));
    // Drawn through paintEvent, scaled; the live child stays out of sight.
    child_->hide();
  }
  // With the same 310 x 60 box and a margin of 35 the widget becomes 380 x 130.
  resize(int(std::ceil(box_.width())) + 2 * margin_, int(std::ceil(box_.height())) + 2 * margin_);
}

// Grows the box about its centre just as paintEvent() does: a 100 x 50 box becomes 104 x 52 and
// starts 2 px further left and 1 px higher than boxOrigin().
QRectF IosDragFeedbackCard::drawnBox() const {
  const QRectF box(QPointF(margin_, margin_), box_);
  const QSizeF grown = box_ * kScale;
  return QRectF(box.center() - QPointF(grown.width() / 2, grown.height() / 2), grown);
}

void IosDragFeedbackCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  const QRectF box(QPointF(margin_, margin_), box_);
  const QPointF c = box.center();
  // Moving the centre to the origin, scaling and moving back makes the box grow evenly on all
  // sides instead of away from the top left.
  p.translate(c);
  p.scale(kScale, kScale);
  p.translate(-c);
  // A wide soft shadow 8 below and a tight one 2 below.
  paintSoftShadow(p, box, kRadius, SoftShadow::blurred(QColor(15, 23, 42, 46), 24, 8));
  paintSoftShadow(p, box, kRadius, SoftShadow::blurred(QColor(15, 23, 42, 30), 6, 2));
  QPainterPath clip;
  clip.addRoundedRect(box, kRadius, kRadius);
  // Set only after the shadows, which lie outside the box and would be cut off by it.
  p.setClipPath(clip);
  if (child_) {
    const qreal dpr = devicePixelRatioF();
    // Rendered at the final device resolution so the enlarged image stays sharp: 100 px wide at a
    // pixel ratio of 2 gives 208 pixels. The matching ratio of 2.08 makes the pixmap 100 units
    // wide again for the scaled painter.
    QPixmap shot(QSize(int(std::ceil(box_.width() * dpr * kScale)), int(std::ceil(box_.height() * dpr * kScale))));
    shot.setDevicePixelRatio(dpr * kScale);
    // A new pixmap starts with undefined contents, which would show wherever the child does not
    // paint.
    shot.fill(Qt::transparent);
    // Takes a fresh image at each repaint of the card. The child is hidden, so its own update()
    // calls do not cause one.
    child_->render(&shot, QPoint(), QRegion(), QWidget::DrawChildren | QWidget::DrawWindowBackground);
    p.drawPixmap(box.topLeft(), shot);
  } else {
    p.fillRect(box, Qt::white);
  }
}

SortOrderRankBadge::SortOrderRankBadge(int rank, QWidget* parent) : QWidget(parent), rank_(rank) {
  setObjectName(QStringLiteral("sort_order_rank_badge"));
  setFont(appFont(11, QFont::Bold));
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void SortOrderRankBadge::setRank(int rank) {
  rank_ = rank;
  // The width follows the digits, as in going from "#9" to "#10", so the layout is told as well as
  // the painter.
  updateGeometry();
  update();
}

QSize SortOrderRankBadge::sizeHint() const {
  const QFontMetrics fm(font());
  return {fm.horizontalAdvance(text()) + 14, fm.height() + 4};
}

void SortOrderRankBadge::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(color(colors::kSlate900));
  p.drawRoundedRect(QRectF(rect()), 8, 8);
  p.setPen(Qt::white);
  p.drawText(rect(), Qt::AlignCenter, text());
}

// The child fills the item through a layout without margins, so only the item itself is ever
// moved. Each tween step places it again, and the end clears the offset so that it rests exactly
// on its layout place.
IosSlideAnimationItem::IosSlideAnimationItem(QWidget* child, QWidget* parent)
    : QWidget(parent), child_(child), slide_(new Tween(kSlideMs, QEasingCurve::OutCubic, this)) {
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(0, 0, 0, 0);
  if (child_) v->addWidget(child_);
  connect(slide_, &Tween::valueChanged, this, [this] { applyPosition(); });
  connect(slide_, &Tween::finished, this, [this] {
    slideOffset_ = {};
    applyPosition();
  });
}

// The offset fades as the tween's value goes from 0 to 1: an offset of 60 px at value 0.75 leaves
// 15 px.
QPointF IosSlideAnimationItem::currentShift() const {
  if (slideOffset_.isNull()) return {};
  return slideOffset_ * (1.0 - slide_->value());
}

void IosSlideAnimationItem::setLayoutOffset(const QPointF& offset, bool animate) {
  // The first placement never slides, as there is no earlier place to come from.
  if (!placed_) {
    placed_ = true;
    layout_ = offset;
    applyPosition();
    return;
  }
  // A repeated call with the same place leaves a running slide undisturbed.
  if (offset == layout_) return;
  if (!animate) {
    layout_ = offset;
    applyPosition();
    return;
  }
  // The part of a running slide not yet shown carries over, so a second
  // change mid-slide continues from where the row is drawn.
  const QPointF remainder = currentShift();
  // Chosen so that the new place plus the offset equals where the row is drawn now. A row going
  // from y = 60 to 0 that is halfway, at 30, and is then sent to 120 gets (0 - 120) + 30 = -90,
  // and 120 - 90 = 30. The remainder must be read before layout_ and the tween change.
  slideOffset_ = (layout_ - offset) + remainder;
  layout_ = offset;
  slide_->start();
  applyPosition();
}

void IosSlideAnimationItem::resizeEvent(QResizeEvent* e) { QWidget::resizeEvent(e); }

void IosSlideAnimationItem::applyPosition() {
  // Worked out afresh from the exact layout place each time, never from the widget's current
  // position, so rounding to whole pixels does not add up over the steps.
  const QPointF at = layout_ + currentShift();
  move(int(std::round(at.x())), int(std::round(at.y())));
}

}  // namespace qv::ui
