/*
 * Puts up a waiting card and hands back the call that takes it down. open() starts the modal
 * detached; the card's builder and the returned closer share one guarded pointer, through which
 * the closer finds the widget. The constructor only lays out the hourglass and the text.
 */
#include "checkout/widgets/payment_saving_modal.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include "checkout/widgets/dialog_parts.h"
#include "core/start_detached.h"
#include "ui/app_icons.h"
#include "ui/responsive_modal.h"
#include "ui/theme_tokens.h"

namespace qv {

std::function<void()> PaymentSavingModal::open(QWidget* context) {
  // Without a context the caller still gets a callable, so it can close without checking.
  if (!context) return [] {};
  auto card = std::make_shared<QPointer<QWidget>>();
  ui::ResponsiveModalOptions options;
  options.barrierDismissible = false;
  options.asDialog = true;
  // Built before showResponsiveModal first waits, so the card is up on return.
  auto shown = ui::showResponsiveModal(
      context,
      [card] {
        auto* w = new PaymentSavingModal;
        *card = w;
        return w;
      },
      kWidth, options);
  startDetached(std::move(shown));
  return [card] {
    // The QPointer turns null if the card is destroyed elsewhere, and clearing it below makes a
    // second call do nothing.
    if (QWidget* w = card->data()) ui::ResponsiveModal::finish(w);
    *card = nullptr;
  };
}

PaymentSavingModal::PaymentSavingModal(QWidget* parent) : QWidget(parent) {
  QVBoxLayout* col = checkout_ui::cardColumn(this, QStringLiteral("PaymentSavingModal"));
  auto* icon = new QLabel(this);
  icon->setPixmap(ui::glyphIcon(ui::Glyph::Hourglass, QColor::fromRgba(ui::colors::kSlate500)).pixmap(32, 32));
  icon->setAlignment(Qt::AlignCenter);
  col->addWidget(icon);
  QLabel* text = checkout_ui::plainLabel(kText, 16, QFont::DemiBold, ui::colors::kSlate900, this);
  text->setObjectName(QStringLiteral("payment-saving-text"));
  text->setAlignment(Qt::AlignCenter);
  col->addWidget(text);
}

}  // namespace qv
