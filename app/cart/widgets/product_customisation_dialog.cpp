/*
 * Edits one bill line in a working copy, state_, and draws size chips, option cards and topping
 * rows from it. The constructor builds the fixed header, scroll area and footer once; the scrolled
 * body is disposable. A tap handler plays the tap callback, updates state_ and calls changed(),
 * which rebuilds the body and recomputes the price on the confirm button. Closing goes through
 * ResponsiveModal::finish, with a map on confirm and an invalid QVariant otherwise, and
 * showOneStopProductModal turns that into an optional for its caller.
 */
#include "cart/widgets/product_customisation_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "cart/line_pricing.h"
#include "ui/colour_scale.h"
#include "core/value_reader.h"
#include "ui/app_icons.h"
#include "ui/cors_safe_network_image.h"
#include "ui/responsive_modal.h"
#include "ui/theme_tokens.h"
#include "ui/text_lines.h"
#include "ui/widgets/form_kit.h"

namespace qv::cart {

namespace {

QLabel* text(const QString& t, double px, int weight, const QString& color, QWidget* parent,
             const QString& family = QStringLiteral("Sarabun")) {
  auto* l = new QLabel(t, parent);
  // Names come from product data; plain text keeps QLabel from interpreting anything in them as
  // rich text markup.
  l->setTextFormat(Qt::PlainText);
  l->setFont(ui::appFont(px, weight, family));
  l->setStyleSheet(QStringLiteral("color:%1;background:transparent;").arg(color));
  return l;
}

class GlyphBox : public QWidget {
 public:
  GlyphBox(ui::Glyph g, int size, QWidget* parent) : QWidget(parent), glyph_(g) { setFixedSize(size, size); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(ui::scale::kStone100));
    p.drawRoundedRect(QRectF(rect()), 10, 10);
    // A quarter of the width is left free on each side: a 56 px box has a 14 px margin and a 28 px
    // glyph.
    const double m = width() * 0.25;
    ui::paintGlyph(p, QRectF(rect()).adjusted(m, m, -m, -m), glyph_, QColor::fromRgba(ui::scale::kStone400));
  }

 private:
  ui::Glyph glyph_;
};

// A picture from a reference, or the icon when there is none or it fails.
QWidget* picture(const QVariant& ref, int size, ui::Glyph fallback, QWidget* parent) {
  const QVariant url = resolveToppingImageUrl(ref);
  if (!url.isValid() || url.isNull()) return new GlyphBox(fallback, size, parent);
  // The fallback box is created without a parent because it is handed to the image widget, which
  // is the one placed under parent.
  auto* img = ui::corsSafeNetworkImage(new GlyphBox(fallback, size, nullptr), url.toString(), parent);
  img->setFit(ui::CorsSafeNetworkImage::Fit::Cover);
  img->setCornerRadius(10);
  img->setFixedSize(size, size);
  return img;
}

// buildOptionCard searches this text for "padding:6px 14px" to make room for a picture. If the
// padding changes here, that replacement stops matching without any error and the caption runs
// under the picture.
QString chipStyle(bool selected) {
  return selected
             ? QStringLiteral(
                   "QPushButton{background:%1;color:%2;border:1.5px solid %3;"
                   "border-radius:14px;padding:6px 14px;}")
                   .arg(ui::css(ui::scale::kOrange50), ui::css(ui::scale::kOrange700), ui::css(ui::scale::kOrange500))
             : QStringLiteral(
                   "QPushButton{background:white;color:%1;border:1px solid %2;"
                   "border-radius:14px;padding:6px 14px;}")
                   .arg(ui::css(ui::scale::kStone700), ui::css(ui::scale::kStone200));
}

// A row that answers a tap anywhere on it.
// A row that is one tap target, its ground from its style sheet.
ui::form::TapFrame* tapRow(std::function<void()> onTap, QWidget* parent) {
  auto* row = new ui::form::TapFrame(std::move(onTap), parent);
  // A QWidget subclass does not paint a style sheet background by itself; without this attribute
  // the ground set on the row would not show.
  row->setAttribute(Qt::WA_StyledBackground, true);
  return row;
}

// A wrapping row of chips (a flow of fixed rows is enough for a dialog).
QWidget* chipRows(const QList<QPushButton*>& chips, QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* v = new QVBoxLayout(box);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(8);
  QHBoxLayout* row = nullptr;
  int used = 0;
  for (QPushButton* c : chips) {
    // The width is measured here, so a chip needs its caption, font and style sheet before it is
    // passed in; later changes would not move it to another row.
    const int w = c->sizeHint().width();
    // Starts a row for the first chip or when the next one would pass 380 px. With widths 150, 120
    // and 100, used grows to 158 and then 286; 286 + 100 is 386, so the third chip wraps. A chip
    // wider than 380 gets a row to itself.
    if (!row || used + w > 380) {
      row = new QHBoxLayout;
      row->setSpacing(8);
      v->addLayout(row);
      used = 0;
    }
    c->setParent(box);
    row->addWidget(c);
    used += w + 8;
  }
  // The trailing stretch is added only after the rows are filled, so it stays last and keeps the
  // chips packed to the left at their own width.
  for (int i = 0; i < v->count(); ++i)
    if (auto* l = qobject_cast<QHBoxLayout*>(v->itemAt(i)->layout())) l->addStretch(1);
  return box;
}

}  // namespace

ProductCustomisationDialog::ProductCustomisationDialog(Params params, QWidget* parent)
    : QWidget(parent), params_(std::move(params)) {
  setObjectName(QStringLiteral("product_customisation_dialog"));
  // params has already been moved from in the initialiser list, so everything from here on has to
  // read params_.
  state_ = openCustomisation(params_.note, params_.toppings, params_.variant, params_.optionGroups, params_.product);
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(20, 20, 20, 16);
  lay->setSpacing(12);

  QString name = read::text(params_.product.value("name"));
  if (name.isEmpty()) name = kUntitledTitle;
  ui::form::HeaderLook look;
  look.title = ui::form::TextLook(18, QFont::DemiBold, ui::scale::kStone900, QStringLiteral("Kanit"));
  look.subtitle = ui::form::TextLook(13, QFont::Normal, ui::scale::kStone500, QStringLiteral("Sarabun"));
  look.titleFit = look.subtitleFit = ui::form::Fit::Natural;
  look.spacing = 12;
  look.textSpacing = 2;
  look.closeGround = ui::scale::kStone100;
  look.closeInk = ui::scale::kStone600;
  const ui::form::Header head = ui::form::header(this, {}, name, QStringLiteral("ปรับแต่งขนาด ตัวเลือกเสริม และท็อปปิ้ง"), look,
                                                 QStringLiteral("customisation_close"));
  head.layout->insertWidget(
      0, picture(read::first(params_.product, {"image_url", "image_name"}), 56, ui::Glyph::Restaurant, this));
  title_ = head.title;
  title_->setObjectName(QStringLiteral("customisation_title"));
  // The invalid QVariant is not a map, which is how showOneStopProductModal recognises that
  // nothing was confirmed.
  connect(head.close, &QPushButton::clicked, this, [this] { ui::ResponsiveModal::finish(this, QVariant()); });
  lay->addLayout(head.layout);

  scroll_ = new QScrollArea(this);
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
  scroll_->verticalScrollBar()->setStyleSheet(ui::thinScrollBarSheet());
  // Only the scroll area stretches, so the header and the buttons stay in view while a long body
  // scrolls between them.
  lay->addWidget(scroll_, 1);

  auto* foot = new QHBoxLayout;
  foot->setSpacing(10);
  cancel_ = new QPushButton(QStringLiteral("ยกเลิก"), this);
  cancel_->setObjectName(QStringLiteral("customisation_cancel"));
  confirm_ = new QPushButton(this);
  confirm_->setObjectName(QStringLiteral("customisation_confirm"));
  for (QPushButton* b : {cancel_, confirm_}) {
    b->setMinimumHeight(48);
    b->setCursor(Qt::PointingHandCursor);
    b->setFont(ui::appFont(15, QFont::DemiBold, QStringLiteral("Kanit")));
  }
  cancel_->setStyleSheet(
      QStringLiteral("QPushButton{background:%1;color:%2;border:none;border-radius:14px;padding:0 18px;}")
          .arg(ui::css(ui::scale::kStone100), ui::css(ui::scale::kStone700)));
  confirm_->setStyleSheet(
      QStringLiteral("QPushButton{background:%1;color:white;border:none;border-radius:14px;padding:0 18px;}")
          .arg(ui::css(ui::scale::kStone800)));
  foot->addWidget(cancel_, 2);
  foot->addWidget(confirm_, 3);
  lay->addLayout(foot);
  connect(cancel_, &QPushButton::clicked, this, [this] { ui::ResponsiveModal::finish(this, QVariant()); });
  connect(confirm_, &QPushButton::clicked, this, [this] { confirm(); });
  // Has to come last: it uses state_, scroll_ and confirm_, and it gives the confirm button its
  // first caption.
  rebuildBody();
}

QString ProductCustomisationDialog::titleText() const { return title_->text(); }

QString ProductCustomisationDialog::confirmText() const { return confirm_->text(); }

void ProductCustomisationDialog::changed() { rebuildBody(); }

// Replaces the whole body instead of updating controls in place, so what is shown follows from
// state_ alone. Pointers obtained from sizeChip, optionChip or toppingRow go stale after a change
// and must be looked up again.
void ProductCustomisationDialog::rebuildBody() {
  // Read before the old body is taken out, since the scroll range depends on it; the offset is put
  // back at the end so a tap does not throw the cashier to the top.
  const int scrollAt = body_ ? scroll_->verticalScrollBar()->value() : 0;
  if (body_) {
    // The tapped chip lives in the old body: it goes after its click returns.
    scroll_->takeWidget();
    // deleteLater waits for the event loop, and until then the old body has no parent, so it is
    // hidden to keep it from appearing as a separate window.
    body_->hide();
    body_->setParent(nullptr);
    body_->deleteLater();
  }
  body_ = new QWidget;
  body_->setObjectName(QStringLiteral("customisation_body"));
  body_->setStyleSheet(QStringLiteral("#customisation_body{background:transparent;}"));
  auto* v = new QVBoxLayout(body_);
  v->setContentsMargins(0, 0, 6, 0);
  v->setSpacing(12);
  if (state_.sizeOffered) v->addWidget(buildSizeSection(body_));
  for (const QVariantMap& g : params_.optionGroups) v->addWidget(buildOptionCard(g, body_));
  if (!params_.toppingGroups.isEmpty()) v->addWidget(buildToppingSection(body_));
  v->addStretch(1);
  // The layout is complete by now, and the scroll area takes ownership of the body. QScrollArea
  // expects the layout to be in place before this call.
  scroll_->setWidget(body_);
  scroll_->verticalScrollBar()->setValue(scrollAt);
  // Without a formatter the amount gets two decimals and no currency sign, so 45 reads "45.00".
  // The two section builders use the same fallback.
  const auto money = params_.money ? params_.money : [](double d) { return QString::number(d, 'f', 2); };
  confirm_->setText(QStringLiteral("ยืนยัน ") + money(customisedUnitPrice(state_, params_.product, params_.priceOf)));
}

QWidget* ProductCustomisationDialog::buildSizeSection(QWidget* parent) {
  auto* box = new QWidget(parent);
  box->setObjectName(QStringLiteral("customisation_sizes"));
  auto* v = new QVBoxLayout(box);
  v->setContentsMargins(0, 0, 0, 0);
  v->addWidget(
      text(QStringLiteral("ขนาด"), 15, QFont::DemiBold, ui::css(ui::scale::kStone800), box, QStringLiteral("Kanit")));
  const auto money = params_.money ? params_.money : [](double d) { return QString::number(d, 'f', 2); };
  QList<QPushButton*> chips;
  for (const QString& size : offeredSizes(params_.product)) {
    // Chips are created without a parent; chipRows gives them one when it lays them out.
    auto* chip =
        new QPushButton(sizeLabel(size) + QLatin1Char(' ') + money(sizePrice(params_.product, size, params_.priceOf)));
    chip->setObjectName(QStringLiteral("size_chip_") + size);
    chip->setCursor(Qt::PointingHandCursor);
    chip->setFont(ui::appFont(14, QFont::Medium));
    chip->setCheckable(true);
    chip->setChecked(state_.size == size);
    chip->setStyleSheet(chipStyle(state_.size == size));
    connect(chip, &QPushButton::clicked, this, [this, size] {
      // A checkable button toggles before it emits clicked, so tapping the current size has just
      // unchecked it. It is checked again here, and with nothing changed there is no tap callback
      // and no rebuild.
      if (state_.size == size) {
        sizeChip(size)->setChecked(true);
        return;
      }
      if (params_.onTap) params_.onTap();
      state_.size = size;
      changed();
    });
    chips << chip;
  }
  v->addWidget(chipRows(chips, box));
  return box;
}

// Selections are looked up and chips tagged by the group's name, not by an id, so the names have
// to be distinct within a product for the cards to act independently.
QWidget* ProductCustomisationDialog::buildOptionCard(const QVariantMap& group, QWidget* parent) {
  auto* card = new QWidget(parent);
  card->setObjectName(QStringLiteral("customisation_option_group"));
  card->setAttribute(Qt::WA_StyledBackground, true);
  card->setStyleSheet(QStringLiteral("#customisation_option_group{background:%1;border-radius:16px;}")
                          .arg(ui::css(ui::scale::kStone50)));
  auto* v = new QVBoxLayout(card);
  v->setContentsMargins(14, 12, 14, 12);
  v->setSpacing(8);
  const QString name = read::text(group.value("name"));
  QString heading = name;
  if (isRequiredGroup(group)) heading += QStringLiteral(" * จำเป็น");
  v->addWidget(text(heading, 14.5, QFont::DemiBold, ui::css(ui::scale::kStone800), card, QStringLiteral("Kanit")));
  const QStringList chosen = selectionsOf(state_, name);
  QList<QPushButton*> chips;
  for (const QVariant& cv : read::list(group.value("choices"))) {
    const QVariantMap choice = cv.toMap();
    const QString choiceName = read::text(choice.value("name"));
    auto* chip = new QPushButton(ui::buttonText(choiceName));
    chip->setObjectName(QStringLiteral("option_chip"));
    chip->setProperty("group", name);
    // Keeps the name as it is in the data, because optionChip compares against this and not
    // against the caption, which has been through buttonText.
    chip->setProperty("choice", choiceName);
    chip->setCursor(Qt::PointingHandCursor);
    chip->setFont(ui::appFont(14));
    const bool on = chosen.contains(choiceName);
    chip->setCheckable(true);
    // Set from state_ on each rebuild, so the button's own toggle on a click does not decide what
    // is shown: tapOptionChoice may accept, swap or refuse the choice.
    chip->setChecked(on);
    chip->setStyleSheet(chipStyle(on));
    const QVariant pic = read::first(choice, {"image_name", "image_url", "image"});
    if (!read::isEmpty(pic)) {
      auto* l = new QHBoxLayout(chip);
      l->setContentsMargins(6, 0, 0, 0);
      l->addWidget(picture(pic, 20, ui::Glyph::Image, chip), 0, Qt::AlignVCenter | Qt::AlignLeft);
      l->addStretch(1);
      // The picture starts 6 px in and is 20 px wide, ending at 26; a left padding of 32 leaves a
      // 6 px gap before the caption.
      chip->setStyleSheet(
          chipStyle(on).replace(QStringLiteral("padding:6px 14px"), QStringLiteral("padding:6px 14px 6px 32px")));
    }
    // group and choiceName are copied into the handler, since the references and locals of this
    // loop are gone by the time a tap arrives.
    connect(chip, &QPushButton::clicked, this, [this, group, choiceName] {
      if (params_.onTap) params_.onTap();
      tapOptionChoice(state_, group, choiceName);
      changed();
    });
    chips << chip;
  }
  v->addWidget(chipRows(chips, card));
  return card;
}

QWidget* ProductCustomisationDialog::buildToppingSection(QWidget* parent) {
  auto* box = new QWidget(parent);
  box->setObjectName(QStringLiteral("customisation_toppings"));
  auto* v = new QVBoxLayout(box);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(6);
  v->addWidget(text(QStringLiteral("ท็อปปิ้งเสริม"), 15, QFont::DemiBold, ui::css(ui::scale::kStone800), box,
                    QStringLiteral("Kanit")));
  const auto money = params_.money ? params_.money : [](double d) { return QString::number(d, 'f', 2); };
  for (const QVariantMap& group : params_.toppingGroups) {
    const QVariantList choices = read::list(group.value("choices"));
    // A group without choices is skipped before its heading is added, so no heading stands over an
    // empty list.
    if (choices.isEmpty()) continue;
    v->addWidget(text(read::text(group.value("name")), 13.5, QFont::Medium, ui::css(ui::scale::kStone500), box));
    for (const QVariant& cv : choices) {
      const QVariantMap choice = cv.toMap();
      const QString id = read::text(choice.value("id"));
      const int qty = toppingQty(state_, choice.value("id"));
      // One handler serves both the row and its plus button, so a tap on the row adds one as well.
      // It owns copies of group and choice, as it outlives this loop.
      auto plus = [this, group, choice] {
        if (params_.onTap) params_.onTap();
        // The cart:: prefix is required: inside the class the plain name finds the member
        // toppingPlus, which only looks up a button. The same goes for toppingMinus below.
        cart::toppingPlus(state_, group, choice);
        changed();
      };
      auto* row = tapRow(plus, box);
      row->setObjectName(QStringLiteral("topping_row"));
      row->setProperty("choice_id", id);
      row->setStyleSheet(
          qty > 0 ? QStringLiteral("#topping_row{background:%1;border-radius:12px;}").arg(ui::css(ui::scale::kOrange50))
                  : QStringLiteral("#topping_row{background:white;border-radius:12px;}"));
      auto* h = new QHBoxLayout(row);
      h->setContentsMargins(10, 6, 10, 6);
      h->setSpacing(10);
      const QVariant pic = read::first(choice, {"image_name", "image_url", "image"});
      if (!read::isEmpty(pic)) h->addWidget(picture(pic, 36, ui::Glyph::Image, row));
      h->addWidget(text(read::text(choice.value("name")), 14, QFont::Normal, ui::css(ui::scale::kStone800), row), 1);
      // A missing or unreadable price counts as 0, and anything not above 0 is labelled free.
      const double price = read::numberOr(choice.value("price"), 0.0);
      h->addWidget(text(price > 0 ? QStringLiteral("+ ") + money(price) : QStringLiteral("ฟรี"), 13.5, QFont::Medium,
                        ui::css(ui::scale::kOrange600), row));
      auto* minus = new QPushButton(QStringLiteral("−"), row);
      minus->setObjectName(QStringLiteral("topping_minus"));
      // At zero there is nothing to take away, so toppingMinus runs only for a choice that has a
      // quantity.
      minus->setEnabled(qty >= 1);
      auto* count = text(QString::number(qty), 14, QFont::DemiBold, ui::css(ui::scale::kStone800), row);
      count->setObjectName(QStringLiteral("topping_qty"));
      count->setMinimumWidth(22);
      count->setAlignment(Qt::AlignCenter);
      auto* plusButton = new QPushButton(QStringLiteral("+"), row);
      plusButton->setObjectName(QStringLiteral("topping_plus"));
      for (QPushButton* b : {minus, plusButton}) {
        b->setFixedSize(30, 30);
        b->setCursor(Qt::PointingHandCursor);
        b->setFont(ui::appFont(16, QFont::DemiBold));
        b->setStyleSheet(
            QStringLiteral("QPushButton{background:%1;color:%2;border:none;border-radius:15px;}"
                           "QPushButton:disabled{color:%3;}")
                .arg(ui::css(ui::scale::kStone100), ui::css(ui::scale::kStone800), ui::css(ui::scale::kStone300)));
      }
      h->addWidget(minus);
      h->addWidget(count);
      h->addWidget(plusButton);
      connect(plusButton, &QPushButton::clicked, this, plus);
      connect(minus, &QPushButton::clicked, this, [this, choice] {
        if (params_.onTap) params_.onTap();
        cart::toppingMinus(state_, choice.value("id"));
        changed();
      });
      // Rows go straight into the section's layout, so groups follow one another in the order they
      // were given.
      v->addWidget(row);
    }
  }
  return box;
}

// The size is part of the object name, so the name alone finds the chip. The result is null for a
// size the product does not offer.
QPushButton* ProductCustomisationDialog::sizeChip(const QString& size) const {
  return body_ ? body_->findChild<QPushButton*>(QStringLiteral("size_chip_") + size) : nullptr;
}

// Option chips share one object name, so they are told apart by their group and choice properties.
// Two identical pairs would yield the first one found.
QPushButton* ProductCustomisationDialog::optionChip(const QString& group, const QString& choice) const {
  if (!body_) return nullptr;
  for (QPushButton* b : body_->findChildren<QPushButton*>(QStringLiteral("option_chip")))
    if (b->property("group").toString() == group && b->property("choice").toString() == choice) return b;
  return nullptr;
}

QWidget* ProductCustomisationDialog::toppingRow(const QString& choiceId) const {
  if (!body_) return nullptr;
  for (QWidget* w : body_->findChildren<QWidget*>(QStringLiteral("topping_row")))
    if (w->property("choice_id").toString() == choiceId) return w;
  return nullptr;
}

// Searches within the row because the button's object name repeats in the other topping rows. An
// unknown id gives null.
QPushButton* ProductCustomisationDialog::toppingPlus(const QString& choiceId) const {
  QWidget* row = toppingRow(choiceId);
  return row ? row->findChild<QPushButton*>(QStringLiteral("topping_plus")) : nullptr;
}

QPushButton* ProductCustomisationDialog::toppingMinus(const QString& choiceId) const {
  QWidget* row = toppingRow(choiceId);
  return row ? row->findChild<QPushButton*>(QStringLiteral("topping_minus")) : nullptr;
}

bool ProductCustomisationDialog::hasSizeSection() const {
  return body_ && body_->findChild<QWidget*>(QStringLiteral("customisation_sizes"));
}

bool ProductCustomisationDialog::hasToppingSection() const {
  return body_ && body_->findChild<QWidget*>(QStringLiteral("customisation_toppings"));
}

// A required group without a choice stops here: onRefused gets the message naming that group, and
// the dialog stays open with the selections intact.
void ProductCustomisationDialog::confirm() {
  if (const std::optional<QString> missing = missingRequiredGroup(state_, params_.optionGroups)) {
    if (params_.onRefused) params_.onRefused(QStringLiteral("กรุณาเลือก ") + *missing);
    return;
  }
  ui::ResponsiveModal::finish(this, customisationResult(state_));
}

// Paints the white card itself and leaves the corners outside the 24 px radius unpainted.
void ProductCustomisationDialog::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawRoundedRect(QRectF(rect()), 24, 24);
}

QCoro::Task<std::optional<QVariantMap>> showOneStopProductModal(QWidget* context,
                                                                ProductCustomisationDialog::Params params) {
  ui::ResponsiveModalOptions options;
  options.desktopMaxHeightFactor = ProductCustomisationDialog::kMaxHeightFactor;
  // The factory captures its own copy of params, callbacks included, so the dialog does not refer
  // back to the caller's object.
  auto shown = ui::showResponsiveModal(
      context, [params] { return new ProductCustomisationDialog(params); }, ProductCustomisationDialog::kMaxWidth,
      options);
  const QVariant answer = co_await std::move(shown);
  // The type is checked first because toMap() on an invalid QVariant gives an empty map, which
  // would make a cancelled dialog look like a confirmed one.
  if (answer.typeId() != QMetaType::QVariantMap) co_return std::nullopt;
  co_return answer.toMap();
}

}  // namespace qv::cart
