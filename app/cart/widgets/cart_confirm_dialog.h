// The bill's small question card over a dimmed backdrop: an icon, a title,
// a message of at most two lines and two buttons side by side. It answers
// no (left button), yes (right button) or nothing (a tap outside).
#pragma once

#include <QColor>
#include <QString>
#include <QWidget>
#include <optional>

#include <qcoro/qcorotask.h>

#include "ui/colour_scale.h"
#include "ui/app_icons.h"
#include "ui/widgets/question_dialog.h"

namespace qv::cart {

struct CartConfirmSpec {
  ui::Glyph glyph = ui::Glyph::Delete;
  QColor accent = QColor::fromRgba(ui::scale::kRose600);
  QString title;
  QString message;
  // Centred message of any length instead of two cut lines.
  bool fullMessage = false;
  QString noText = QStringLiteral("ยกเลิก");
  QString yesText;
  // The yes button filled with the accent (else dark).
  bool yesInAccent = true;
};

// The kit's question in the bill's look (its own kind, for the tests that
// find it).
class CartConfirmCard : public ui::form::QuestionCard {
  Q_OBJECT
 public:
  explicit CartConfirmCard(const CartConfirmSpec& spec, QWidget* parent = nullptr);
  QString titleText() const;
  QString messageText() const { return spec_.message; }
  // As drawn: at most two lines, the second cut with an ellipsis.
  QString shownMessage() const;

 private:
  CartConfirmSpec spec_;
};

// Shows the card over context's window; yes, no, or none when dismissed.
QCoro::Task<std::optional<bool>> askCartConfirm(QWidget* context, CartConfirmSpec spec);

}  // namespace qv::cart
