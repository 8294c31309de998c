/*
 * Shows a sample slip as it would look on paper, with controls for the slip type, font scale and
 * trailing feed. The controls start coroutines on a ReceiptSettingsScreenState and change nothing
 * in the card themselves; refresh() reads the state and updates the header, tabs, chips, badges
 * and paper together. The slip arrives as PNG bytes in the state, and Paper decodes and draws them
 * scaled to its sheet. ChipRow and Paper both derive their height from their width, so a change of
 * content has to be announced with updateGeometry() before the layout makes room for it.
 */
#include "printing/widgets/receipt_preview_card.h"

#include <QEvent>
#include <QGridLayout>
#include <algorithm>
#include <cmath>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/start_detached.h"
#include "printing/printing_palette.h"
#include "printing/zig_zag_clipper.h"
#include "ui/theme_tokens.h"

namespace qv {

namespace {

// kind is both the key into tabs_ and the text compared with previewSlipType, so it has to match
// the state's spelling exactly. The label is UTF-8 and is decoded with fromUtf8().
struct SlipKind {
  const char* kind;
  const char* label;
  QRgb tint, accent;
  ui::Glyph icon;
};

// The order decides where the tabs go in the selector grid. Icon, tint and accent are repeated in
// slipPreviewMeta(), so a change to one has to be made in the other for tab and header to match.
const SlipKind kKinds[] = {
    {"receipt", "ใบเสร็จรับเงิน", ui::colors::kBrandGreenPale, ui::colors::kSuccess, ui::Glyph::Receipt},
    {"kitchen", "ใบออเดอร์ครัว", ui::scale::kAmber100, ui::colors::kWarning, ui::Glyph::Restaurant},
    {"payment_request", "แจ้งชำระ QR", ui::scale::kBlue100, ui::colors::kInfo, ui::Glyph::Qr},
    {"table_qr", "QR สั่งอาหารโต๊ะ", ui::scale::kViolet100, ui::scale::kViolet600, ui::Glyph::Barcode},
    {"kitchen_confirm", "พิมพ์ใบครัวสำเร็จ (แจ้งแคชเชียร์)", ui::scale::kTeal100, ui::scale::kTeal700, ui::Glyph::CheckCircle},
};

struct FontPreset {
  int percent;
  const char* label;
};
// The percentages of both rows become keys of the same map, fontChips_, so a value may occur only
// once across the two tables.
const FontPreset kFontRow1[] = {{80, "กะทัดรัดพิเศษ"}, {90, "กะทัดรัด"}, {100, "มาตรฐาน"}, {110, "ตัวโต"}, {120, "ใหญ่พิเศษ"}};
const FontPreset kFontRow2[] = {{130, "ใหญ่มาก"}, {140, "จัมโบ้"}, {150, "จัมโบ้พิเศษ"}, {160, "ใหญ่สุดๆ"}};

// lines is what a click sends to the state and the key in feedChips_; cm is display text that
// feedCm() also uses for the badge.
struct FeedPreset {
  int lines;
  const char* cm;
  const char* label;
};
const FeedPreset kFeeds[] = {{0, "0 ซม.", "ไม่เว้น"},      {3, "1 ซม.", "สั้น"},   {6, "2 ซม.", "พอดีฉีก"},
                             {10, "3.5 ซม.", "ปานกลาง"}, {14, "5 ซม.", "ยาว"}, {20, "7 ซม.", "ยาวพิเศษ"}};

constexpr QRgb kFontGreen = ui::colors::kSuccess;
constexpr QRgb kFontTint = ui::scale::kGreen50;

QPushButton* twoLineChip(const QString& top, const QString& bottom, QWidget* parent) {
  auto* b = new QPushButton(top + QLatin1Char('\n') + bottom, parent);
  b->setFont(ui::appFont(11, 600));
  b->setMinimumHeight(44);
  // Never narrower than its label ("130%", "ใหญ่มาก"): a row shares out
  // what is left, it does not cut a chip.
  b->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  return b;
}

// A row of chips of equal width, as many to a line as fit whole (each at
// least as wide as its label), the line's width shared among them.
class ChipRow : public QWidget {
 public:
  // The height-for-width flag makes the surrounding layout ask heightForWidth(), which it needs
  // because a narrower row wraps to more lines.
  explicit ChipRow(QWidget* parent) : QWidget(parent) {
    QSizePolicy p(QSizePolicy::Preferred, QSizePolicy::Preferred);
    p.setHeightForWidth(true);
    setSizePolicy(p);
  }
  // Add chips before the row is first shown: setParent() hides a widget, and nothing here shows it
  // again.
  void add(QWidget* chip) {
    chip->setParent(this);
    chips_ << chip;
    updateGeometry();
  }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override {
    const int perLine = perLineAt(w);
    // Division rounded up: five chips at four to a line give (5 + 4 - 1) / 4 = 2 lines. An empty
    // row takes no height.
    const int lines = chips_.isEmpty() ? 0 : (int(chips_.size()) + perLine - 1) / perLine;
    return lines == 0 ? 0 : lines * rowHeight() + (lines - 1) * kGap;
  }
  QSize sizeHint() const override {
    int w = 0;
    // Each chip adds a gap, so one gap too many is taken off at the end; max() keeps an empty row
    // at 0 instead of -5.
    for (QWidget* c : chips_) w += c->sizeHint().width() + kGap;
    return {std::max(0, w - kGap), heightForWidth(std::max(0, w - kGap))};
  }
  // One chip's width is enough as a minimum, since the row can wrap down to a single column.
  QSize minimumSizeHint() const override { return {widest(), rowHeight()}; }

 protected:
  // A chip's size hint changes once it is styled: the row measures again.
  bool event(QEvent* e) override {
    // The row has no QLayout, so Qt sends it this event when a chip's geometry needs change.
    // updateGeometry() passes the change on to the panel's layout, and place() is called directly
    // because no resize event follows if the row's own size stays the same.
    if (e->type() == QEvent::LayoutRequest) {
      updateGeometry();
      place();
    }
    return QWidget::event(e);
  }
  void resizeEvent(QResizeEvent*) override { place(); }

 private:
  // Column is i % perLine and line is i / perLine. With a width of 300, four chips to a line and
  // gaps of 5, each chip is (300 - 15) / 4 = 71 wide, and the fifth chip (i = 4) starts the second
  // line at x = 0. Pixels lost in the division stay free at the right edge.
  void place() {
    const int perLine = perLineAt(width());
    const int cw = (width() - (perLine - 1) * kGap) / std::max(1, perLine);
    for (int i = 0; i < chips_.size(); ++i)
      chips_[i]->setGeometry((i % perLine) * (cw + kGap), (i / perLine) * (rowHeight() + kGap), cw, rowHeight());
  }

  static constexpr int kGap = 5;
  // Measured as styled: a chip's style sheet changes its size hint.
  int widest() const {
    int w = 0;
    for (QWidget* c : chips_) {
      // The size hint takes in the style sheet only after polishing, which Qt otherwise puts off
      // until the widget is shown.
      c->ensurePolished();
      w = std::max(w, c->sizeHint().width());
    }
    return w;
  }
  int rowHeight() const {
    int h = 0;
    for (QWidget* c : chips_) {
      c->ensurePolished();
      h = std::max(h, c->sizeHint().height());
    }
    return h;
  }
  int perLineAt(int w) const {
    const int n = int(chips_.size());
    // Avoids std::clamp with an upper bound of 0 below its lower bound of 1, which is undefined,
    // and gives callers a divisor that is never zero.
    if (n == 0) return 1;
    const int each = std::max(1, widest());
    // k chips need k * each + (k - 1) * kGap, which fits while k <= (w + kGap) / (each + kGap).
    // For w = 300 and each = 60 that is 305 / 65 = 4. The clamp keeps one chip per line even when
    // the row is narrower than the chip.
    return std::clamp((w + kGap) / (each + kGap), 1, n);
  }
  QList<QWidget*> chips_;
};

}  // namespace

// The white slip on its paper, as wide as the paper it follows, with the
// receipt paper's own zig-zag edges, border and shadow (lying flat).
class ReceiptPreviewCard::Paper : public QWidget {
 public:
  // Room around the sheet for its shadow.
  static constexpr int kSide = 14, kTop = 6, kBottom = 22;

  explicit Paper(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("preview_paper"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
  }
  // Replaces everything the sheet shows. The old image is dropped first, so missing or undecodable
  // bytes leave a null image and the failure text is drawn, not the previous slip.
  // updateGeometry() is needed because the height follows the image, and update() because the
  // content can change without a resize.
  void set(const std::optional<QByteArray>& png, bool loading, const QString& loadingText, bool wide) {
    paperWidth_ = wide ? 340 : 255;
    image_ = QImage();
    if (png) image_.loadFromData(*png, "PNG");
    loading_ = loading;
    loadingText_ = loadingText;
    // As wide as the paper, narrower only when the window is.
    setMaximumWidth(paperWidth_ + 2 * kSide);
    updateGeometry();
    update();
  }
  int paperWidth() const { return paperWidth_; }
  bool showsImage() const { return !loading_ && !image_.isNull(); }
  bool showsLoading() const { return loading_; }
  // The sheet inside the widget, as drawn.
  QRectF sheetRect() const {
    const double w = sheetWidth(width());
    return QRectF((width() - w) / 2, kTop, w, sheetHeight(w));
  }
  QSize sizeHint() const override { return {paperWidth_ + 2 * kSide, heightForWidth(paperWidth_ + 2 * kSide)}; }
  QSize minimumSizeHint() const override { return {120, heightForWidth(120)}; }
  bool hasHeightForWidth() const override { return true; }
  // Adds the shadow room above and below the sheet: while loading, 136 + 6 + 22 = 164 whatever the
  // width.
  int heightForWidth(int w) const override { return int(std::ceil(sheetHeight(sheetWidth(w)))) + kTop + kBottom; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF sheet = sheetRect();
    const QSizeF size = sheet.size();
    const QRectF local(QPointF(0, 0), size);
    p.translate(sheet.topLeft());
    // The shadow falls outside the sheet, so it is painted before the clip is set. The translation
    // comes before save() and thus survives restore(), which lifts the clip so that the border can
    // be drawn last, over the edges of the fill.
    ZigZagReceiptShadowPainter(0).paint(p, size);
    p.save();
    p.setClipPath(ZigZagClipper().getClip(size));
    p.fillRect(local, Qt::white);
    if (loading_) {
      p.setPen(QColor::fromRgba(ui::scale::kStone500));
      p.setFont(ui::appFont(12.5, 500));
      p.drawText(local, Qt::AlignCenter | Qt::TextWordWrap, loadingText_);
    } else if (image_.isNull()) {
      p.setPen(QColor::fromRgba(ui::scale::kStone500));
      p.setFont(ui::appFont(12.5, 500));
      p.drawText(local, Qt::AlignCenter | Qt::TextWordWrap, QStringLiteral("ไม่สามารถสร้างภาพตัวอย่างได้"));
    } else {
      p.setRenderHint(QPainter::SmoothPixmapTransform);
      // The image is known to be non-null here, so its width is not zero. Using one factor for
      // both directions keeps the slip's proportions.
      const double scale = size.width() / image_.width();
      p.drawImage(QRectF(0, kImageTop, size.width(), image_.height() * scale), image_);
    }
    p.restore();
    ZigZagReceiptBorderPainter().paint(p, size);
  }

 private:
  // Starts the image below the zig-zag teeth, so that the clip path does not cut into it;
  // sheetHeight() reserves the same distance at the bottom.
  static constexpr double kImageTop = ZigZagClipper::kToothDepth + 4;
  // Takes off the side room and caps the result at the paper's width: with the 340 paper, 368 or
  // more gives 340 and 120 gives 92. The floor of 1 keeps the width positive in a very narrow
  // widget.
  double sheetWidth(int w) const { return std::max(1, std::min(w, paperWidth_ + 2 * kSide) - 2 * kSide); }
  // Loading and failure have fixed heights of 136 and 96, since there is no image to measure.
  // Otherwise the image is scaled to the sheet's width: 680 by 1000 on a 340 sheet gives 500, plus
  // the margins for the teeth.
  double sheetHeight(double sheetW) const {
    if (loading_) return 48 * 2 + 40;
    if (image_.isNull()) return 36 * 2 + 24;
    return std::ceil(image_.height() * sheetW / image_.width()) + 2 * kImageTop;
  }
  QImage image_;
  bool loading_ = false;
  QString loadingText_;
  int paperWidth_ = 255;
};

// Collects the header, loading and badge texts for a slip kind, with p inserted as the paper size:
// "80mm" ends the subtitle as " (80mm)". A kind matching none of the branches gets the receipt's
// texts. The values are positional, so their order has to follow the struct's fields.
ReceiptPreviewCard::SlipPreviewMeta ReceiptPreviewCard::slipPreviewMeta(const QString& kind, const QString& p) {
  const QString size = QStringLiteral(" (") + p + QStringLiteral(")");
  if (kind == QLatin1String("kitchen"))
    return {QStringLiteral("ตัวอย่างใบครัว (Kitchen Ticket)"),
            QStringLiteral("ตัวอย่างรูปแบบจริงของใบออเดอร์ห้องครัว") + size,
            QStringLiteral("กำลังสร้างตัวอย่างใบครัว..."),
            QStringLiteral("รูปแบบใบออเดอร์ห้องครัว • ขนาด ") + p,
            ui::Glyph::Restaurant,
            ui::scale::kAmber100,
            ui::colors::kWarning};
  if (kind == QLatin1String("payment_request"))
    return {QStringLiteral("ตัวอย่างใบแจ้งยอดชำระเงิน QR"),
            QStringLiteral("ตัวอย่างสลิปเรียกเก็บเงินพร้อม PromptPay QR") + size,
            QStringLiteral("กำลังสร้างตัวอย่างใบแจ้งชำระเงิน..."),
            QStringLiteral("รูปแบบใบแจ้งยอดชำระเงิน QR • ขนาด ") + p,
            ui::Glyph::Qr,
            ui::scale::kBlue100,
            ui::colors::kInfo};
  if (kind == QLatin1String("table_qr"))
    return {QStringLiteral("ตัวอย่างใบ QR สั่งอาหารโต๊ะ"),
            QStringLiteral("ตัวอย่างสลิป QR Code สำหรับลูกค้าสแกนสั่งอาหาร") + size,
            QStringLiteral("กำลังสร้างตัวอย่างใบ QR โต๊ะ..."),
            QStringLiteral("รูปแบบใบ QR สั่งอาหารโต๊ะ • ขนาด ") + p,
            ui::Glyph::Barcode,
            ui::scale::kViolet100,
            ui::scale::kViolet600};
  if (kind == QLatin1String("kitchen_confirm"))
    return {QStringLiteral("ตัวอย่างใบยืนยันส่งครัว"),
            QStringLiteral("สลิปสั้นแจ้งแคชเชียร์ว่าเครื่องครัวพิมพ์สำเร็จ") + size,
            QStringLiteral("กำลังสร้างตัวอย่างใบยืนยันครัว..."),
            QStringLiteral("รูปแบบใบยืนยันพิมพ์ครัวสำเร็จ • ขนาด ") + p,
            ui::Glyph::CheckCircle,
            ui::scale::kTeal100,
            ui::scale::kTeal700};
  return {QStringLiteral("ตัวอย่างใบเสร็จ (ใบกำกับภาษีอย่างย่อ)"),
          QStringLiteral("ตัวอย่างรูปแบบจริงที่จะพิมพ์ออกเครื่องพิมพ์ความร้อน") + size,
          QStringLiteral("กำลังสร้างตัวอย่างใบเสร็จ..."),
          QStringLiteral("รูปแบบใบกำกับภาษีอย่างย่อ • ขนาด ") + p,
          ui::Glyph::Receipt,
          ui::colors::kBrandGreenPale,
          ui::colors::kSuccess};
}

// Presets use their rounded table text, so that the badge agrees with the chip: 14 lines read 5 cm
// there, where the formula would give 4.9. Other counts are taken as 0.35 cm a line, so 8 lines
// read 2.8.
QString ReceiptPreviewCard::feedCm(int lines) {
  for (const FeedPreset& f : kFeeds)
    if (f.lines == lines) return QString::fromUtf8(f.cm);
  return QString::number(lines * 0.35, 'f', 1) + QStringLiteral(" ซม.");
}

// Paper is defined only in this source file, so the accessors that need the complete type live
// here too.
QWidget* ReceiptPreviewCard::paper() const { return paper_; }
int ReceiptPreviewCard::paperWidth() const { return paper_->paperWidth(); }

ReceiptPreviewCard::ReceiptPreviewCard(ReceiptSettingsScreenState* state, QWidget* parent)
    : ui::form::Card(QStringLiteral("preview_card"),
                     receipt_ui::cardMark(ui::Glyph::Receipt, ui::colors::kBrandGreenPale, ui::colors::kSuccess), {},
                     {}, receipt_ui::cardLook(), nullptr, parent),
      state_(state) {
  // The button reaches the header only while the card's first layout item is a QHBoxLayout;
  // otherwise it stays a child of the card without a place in a layout. Title and subtitle are
  // passed empty above because refresh() sets them.
  reshuffle_ = new QToolButton(this);
  reshuffle_->setObjectName(QStringLiteral("reshuffle_sample"));
  reshuffle_->setIcon(ui::glyphIcon(ui::Glyph::Refresh, QColor::fromRgba(ui::scale::kStone500)));
  reshuffle_->setToolTip(QStringLiteral("สุ่มรายการอาหารใหม่"));
  reshuffle_->setAutoRaise(true);
  connect(reshuffle_, &QToolButton::clicked, this, [this] {
    // Checks the loading flag at the moment of the click as well, because the button is disabled
    // only at the next refresh() and a load may have started since.
    if (state_ && !state_->isPreviewLoading) startDetached(state_->loadSampleReceiptData());
  });
  // The card frame's header has room for a trailing element: put it there.
  if (auto* head = qobject_cast<QHBoxLayout*>(layout()->itemAt(0)->layout())) head->addWidget(reshuffle_);

  auto* panel = new QFrame(this);
  panel->setObjectName(QStringLiteral("preview_panel"));
  panel->setStyleSheet(QStringLiteral("QFrame#preview_panel{background:%1;border:1px solid %2;border-radius:18px;}")
                           .arg(ui::css(ui::scale::kStone100), ui::css(printing_palette::kSwitchBoxBorder)));
  auto* col = new QVBoxLayout(panel);
  col->setContentsMargins(12, 12, 12, 16);
  col->setSpacing(12);

  auto* selector = new QFrame(panel);
  selector->setObjectName(QStringLiteral("slip_selector"));
  selector->setStyleSheet(QStringLiteral("QFrame#slip_selector{background:white;border-radius:14px;}"));
  auto* grid = new QGridLayout(selector);
  grid->setContentsMargins(6, 6, 6, 6);
  grid->setSpacing(6);
  int i = 0;
  for (const SlipKind& k : kKinds) {
    const QString kind = QString::fromLatin1(k.kind);
    auto* tab = new QPushButton(ui::glyphIcon(k.icon, QColor::fromRgba(ui::scale::kStone500)),
                                QString::fromUtf8(k.label), selector);
    tab->setObjectName(QStringLiteral("slip_tab_") + kind);
    tab->setMinimumHeight(36);
    tab->setMinimumWidth(10);
    // Ignoring the label's width lets both grid columns share the space evenly; a long label then
    // cannot widen the panel.
    tab->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    tab->setCursor(Qt::PointingHandCursor);
    connect(tab, &QPushButton::clicked, this, [this, kind] {
      if (state_) startDetached(state_->selectPreviewSlipType(kind));
    });
    // The first four tabs fill a two by two grid, so i = 3 lands in row 1, column 1. Every later
    // index goes to row 2 across both columns, which has room for one tab; a sixth kind needs a
    // new rule here.
    if (i < 4)
      grid->addWidget(tab, i / 2, i % 2);
    else
      grid->addWidget(tab, 2, 0, 1, 2);
    tabs_.insert(kind, tab);
    ++i;
  }
  col->addWidget(selector);

  // Font scale bar.
  auto* fontHead = new QHBoxLayout;
  auto* fontIcon = new QLabel(panel);
  fontIcon->setPixmap(ui::glyphIcon(ui::Glyph::AlignCenter, QColor::fromRgba(kFontGreen)).pixmap(16, 16));
  fontHead->addWidget(fontIcon);
  fontHead->addWidget(receipt_ui::text(QStringLiteral("ขนาดตัวอักษร (ซิงค์ครบทั้ง 4 ใบ)"), 13, 700, kFontGreen), 1);
  fontBadge_ = receipt_ui::badge({}, ui::scale::kWhite, kFontGreen, panel);
  fontBadge_->setObjectName(QStringLiteral("font_scale_badge"));
  fontHead->addWidget(fontBadge_);
  col->addLayout(fontHead);
  // The chips of a row share its width and wrap to a second line where the
  // panel is too narrow for them all.
  const auto addFontRow = [this, col, panel](const FontPreset* begin, const FontPreset* end) {
    auto* line = new ChipRow(panel);
    for (const FontPreset* f = begin; f != end; ++f) {
      // Copied into a local so that the click handler captures the number itself and not the
      // loop's pointer.
      const int percent = f->percent;
      QString top = QString::number(percent) + QStringLiteral("%");
      if (percent == 100) top += QStringLiteral(" ★");
      auto* chip = twoLineChip(top, QString::fromUtf8(f->label), panel);
      chip->setObjectName(QStringLiteral("font_chip"));
      connect(chip, &QPushButton::clicked, this, [this, percent] {
        if (state_) startDetached(state_->chooseFontScale(percent));
      });
      fontChips_.insert(percent, chip);
      line->add(chip);
    }
    col->addWidget(line);
  };
  addFontRow(std::begin(kFontRow1), std::end(kFontRow1));
  addFontRow(std::begin(kFontRow2), std::end(kFontRow2));

  // Feed bar.
  auto* feedHead = new QHBoxLayout;
  auto* feedIcon = new QLabel(panel);
  feedIcon->setPixmap(ui::glyphIcon(ui::Glyph::AlignBottom, QColor::fromRgba(ui::colors::kWarning)).pixmap(16, 16));
  feedHead->addWidget(feedIcon);
  feedHead->addWidget(receipt_ui::text(QStringLiteral("ระยะเว้นท้ายกระดาษ (Feed)"), 13, 700, ui::colors::kWarning), 1);
  feedBadge_ = receipt_ui::badge({}, ui::scale::kWhite, ui::colors::kWarning, panel);
  feedBadge_->setObjectName(QStringLiteral("feed_badge"));
  feedHead->addWidget(feedBadge_);
  col->addLayout(feedHead);
  auto* feedLine = new ChipRow(panel);
  for (const FeedPreset& f : kFeeds) {
    const int lines = f.lines;
    QString top = QString::fromUtf8(f.cm);
    if (lines == 6) top += QStringLiteral(" ★");
    auto* chip = twoLineChip(top, QString::fromUtf8(f.label), panel);
    chip->setObjectName(QStringLiteral("feed_chip"));
    connect(chip, &QPushButton::clicked, this, [this, lines] {
      if (state_) startDetached(state_->chooseFeedLines(lines));
    });
    // refresh() walks this map and compares its keys with the stored line count to find the
    // selected chip.
    feedChips_.insert(lines, chip);
    feedLine->add(chip);
  }
  col->addWidget(feedLine);

  paper_ = new Paper(panel);
  col->addWidget(paper_);
  // With an alignment set, the layout gives the paper the width of its size hint, or less if the
  // panel is narrower, instead of stretching it across the column.
  col->setAlignment(paper_, Qt::AlignHCenter);
  paperBadge_ = receipt_ui::badge({}, ui::scale::kStone700, ui::scale::kWhite, panel);
  paperBadge_->setObjectName(QStringLiteral("preview_badge"));
  col->addSpacing(4);
  col->addWidget(paperBadge_, 0, Qt::AlignHCenter);
  content()->addWidget(panel);
  // Has to come last: refresh() uses the tabs, badges and paper created above without checking
  // them for null.
  refresh();
}

void ReceiptPreviewCard::refresh() {
  if (!state_) return;
  const ReceiptSettingsScreenState& s = *state_;
  const QString p = s.currentPreviewPaperSize();
  const SlipPreviewMeta meta = slipPreviewMeta(s.previewSlipType, p);
  setMark(meta.icon, meta.tint, meta.accent);
  setTitle(meta.title);
  setSubtitle(meta.subtitle);
  reshuffle_->setEnabled(!s.isPreviewLoading);
  for (const SlipKind& k : kKinds) {
    // The lookup cannot miss, because the constructor inserted a tab for each entry of this same
    // table.
    QPushButton* tab = tabs_.value(QString::fromLatin1(k.kind));
    const bool on = s.previewSlipType == QLatin1String(k.kind);
    tab->setProperty("selected", on);
    // The icon is rendered in a fixed colour, so it has to be made anew for the selection; the
    // style sheet's text colour does not reach it. The transparent border on unselected tabs takes
    // the same room as the visible one.
    tab->setIcon(ui::glyphIcon(k.icon, on ? QColor::fromRgba(k.accent) : QColor::fromRgba(ui::scale::kStone500)));
    tab->setFont(ui::appFont(12, on ? 700 : 500));
    tab->setStyleSheet(on ? QStringLiteral("QPushButton{background:%1;color:%2;border:1px solid %3;border-radius:10px;"
                                           "text-align:center;padding:0 6px;}")
                                .arg(QColor::fromRgba(k.tint).name(), QColor::fromRgba(k.accent).name(),
                                     ui::withAlpha(k.accent, 0.4).name(QColor::HexArgb))
                          : QStringLiteral("QPushButton{background:transparent;color:%1;border:1px solid transparent;"
                                           "border-radius:10px;padding:0 6px;}")
                                .arg(ui::css(ui::scale::kStone500)));
  }
  // The badge shows the stored value itself, so a scale without a preset, such as 105, is still
  // displayed while no font chip is selected.
  fontBadge_->setText(QString::number(s.fontScale) + QStringLiteral("%"));
  for (auto it = fontChips_.cbegin(); it != fontChips_.cend(); ++it)
    receipt_ui::styleChip(it.value(), it.key() == s.fontScale, kFontGreen, kFontTint);
  feedBadge_->setText(feedCm(s.feedLines));
  for (auto it = feedChips_.cbegin(); it != feedChips_.cend(); ++it)
    receipt_ui::styleChip(it.value(), it.key() == s.feedLines, ui::colors::kWarning, ui::scale::kAmber50);
  // Only exactly "80mm" gives the wide sheet; any other size falls back to the narrow one.
  paper_->set(s.previewImageBytes, s.isPreviewLoading, meta.loadingText, p == QLatin1String("80mm"));
  paperBadge_->setText(QStringLiteral("✔ ") + meta.badgeText);
}

}  // namespace qv
