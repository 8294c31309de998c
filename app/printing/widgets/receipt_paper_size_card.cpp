/*
 * Builds one row per printer role with two paper size chips, and keeps the rows in step with a
 * ReceiptSettingsScreenState. The constructor creates the rows and fills rows_; refresh() then
 * sets subtitle, highlight and chip colours from the state. A chip click only starts a coroutine
 * on the state, so the new choice becomes visible at the next refresh().
 */
#include "printing/widgets/receipt_paper_size_card.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/start_detached.h"
#include "printing/printing_palette.h"
#include "ui/theme_tokens.h"

namespace qv {

ReceiptPaperSizeCard::ReceiptPaperSizeCard(ReceiptSettingsScreenState* state, QWidget* parent)
    : ui::form::Card(QStringLiteral("paper_size_card"),
                     receipt_ui::cardMark(ui::Glyph::AlignLeft, ui::scale::kBlue100, ui::colors::kInfo),
                     QStringLiteral("ขนาดกระดาษแต่ละเครื่อง"), QStringLiteral("ตั้ง 58mm / 80mm แยกอิสระตามเครื่องพิมพ์จริง"),
                     receipt_ui::cardLook(), nullptr, parent),
      state_(state) {
  content()->setSpacing(8);
  for (Role role : {Role::cashier, Role::kitchen, Role::bar}) {
    const receipt_ui::RoleStyle st = receipt_ui::roleStyle(role);
    // The role's enum value is the index into rows_, which has three entries, so it must stay
    // within 0 to 2. A further role needs a larger array and a place in both role loops.
    Row& r = rows_[int(role)];
    r.box = new QFrame(this);
    r.box->setObjectName(QStringLiteral("paper_row"));
    auto* line = new QHBoxLayout(r.box);
    line->setContentsMargins(10, 8, 10, 8);
    line->setSpacing(10);
    auto* tile = new QLabel(r.box);
    tile->setFixedSize(32, 32);
    tile->setAlignment(Qt::AlignCenter);
    tile->setPixmap(ui::glyphIcon(st.icon, QColor::fromRgba(st.accent)).pixmap(18, 18));
    tile->setStyleSheet(QStringLiteral("background:%1;border-radius:9px;border:none;")
                            .arg(QColor::fromRgba(st.tint).name(QColor::HexArgb)));
    line->addWidget(tile);
    auto* words = new QVBoxLayout;
    words->setSpacing(0);
    auto* title = receipt_ui::text(st.paperTitle, 13.5, 700);
    words->addWidget(title);
    r.subtitle = receipt_ui::text({}, 11.5, 400, ui::scale::kStone500);
    words->addWidget(r.subtitle);
    line->addLayout(words, 1);
    for (const QString& size : {QStringLiteral("58mm"), QStringLiteral("80mm")}) {
      auto* chip =
          new QPushButton(size == QLatin1String("58mm") ? QStringLiteral("58 mm") : QStringLiteral("80 mm"), r.box);
      chip->setObjectName(QStringLiteral("paper_chip"));
      chip->setFont(ui::appFont(12.5, 700));
      chip->setMinimumHeight(32);
      chip->setMinimumWidth(58);
      // size refers to an element of the loop's temporary list; capturing it by value gives the
      // handler its own QString that outlives the loop.
      connect(chip, &QPushButton::clicked, this, [this, role, size] {
        if (state_) startDetached(state_->choosePaperSize(role, size));
      });
      line->addWidget(chip);
      (size == QLatin1String("58mm") ? r.chip58 : r.chip80) = chip;
    }
    content()->addWidget(r.box);
  }
  refresh();
}

QPushButton* ReceiptPaperSizeCard::chip(Role role, const QString& size) const {
  // Anything but exactly "80mm" yields the 58 mm chip, including an unknown or empty size.
  return size == QLatin1String("80mm") ? rows_[int(role)].chip80 : rows_[int(role)].chip58;
}

QString ReceiptPaperSizeCard::subtitle(Role role) const { return rows_[int(role)].subtitle->text(); }

void ReceiptPaperSizeCard::refresh() {
  if (!state_) return;
  ReceiptSettingsScreenState& s = *state_;
  for (Role role : {Role::cashier, Role::kitchen, Role::bar}) {
    const receipt_ui::RoleStyle st = receipt_ui::roleStyle(role);
    Row& r = rows_[int(role)];
    // Trimming first makes an entry of blanks count as no address, so the role's fallback subtitle
    // appears instead of an empty line.
    const QString ip = s.ipText(role).trimmed();
    r.subtitle->setText(ip.isEmpty() ? st.noIpSubtitle : ip);
    const bool lit = s.previewPrinterTarget == ReceiptSettingsScreenState::previewTarget(role);
    r.box->setProperty("highlighted", lit);
    // HexArgb keeps the 0.45 alpha in the colour text; the default form of name() would drop it
    // and paint the row opaque.
    r.box->setStyleSheet(lit ? QStringLiteral("QFrame#paper_row{background:%1;border:1px solid %2;border-radius:14px;}")
                                   .arg(ui::withAlpha(st.tint, 0.45).name(QColor::HexArgb),
                                        ui::withAlpha(st.accent, 0.45).name(QColor::HexArgb))
                             : QStringLiteral("QFrame#paper_row{background:%1;border:1px solid %2;border-radius:14px;}")
                                   .arg(ui::css(ui::scale::kStone50), ui::css(printing_palette::kSwitchBoxBorder)));
    // A size that is neither "58mm" nor "80mm" leaves both chips unselected.
    const QString current = s.paperSizeOf(role);
    receipt_ui::styleChip(r.chip58, current == QLatin1String("58mm"), st.accent, ui::scale::kWhite);
    receipt_ui::styleChip(r.chip80, current == QLatin1String("80mm"), st.accent, ui::scale::kWhite);
  }
  // The bar row is always built and updated; only its visibility depends on the state, so row()
  // and chip() return valid widgets while it is hidden.
  rows_[int(Role::bar)].box->setVisible(s.isBarShown());
}

}  // namespace qv
