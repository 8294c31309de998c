#include "checkout/widgets/dialog_parts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/responsive_modal.h"
#include "ui/theme_tokens.h"

namespace qv::checkout_ui {

QLabel* plainLabel(const QString& text, double px, int weight, QRgb colour, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  l->setTextFormat(Qt::PlainText);
  l->setFont(ui::appFont(px, weight, QStringLiteral("Kanit")));
  l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(QColor::fromRgba(colour).name()));
  return l;
}

QVBoxLayout* cardColumn(QWidget* dialog, const QString& objectName) {
  dialog->setObjectName(objectName);
  dialog->setAttribute(Qt::WA_StyledBackground);
  dialog->setStyleSheet(QStringLiteral("#%1 { background: white; border-radius: 20px; }").arg(objectName));
  auto* col = new QVBoxLayout(dialog);
  col->setContentsMargins(20, 20, 20, 20);
  col->setSpacing(12);
  return col;
}

void addDialogHeader(QBoxLayout* column, QWidget* dialog, ui::Glyph glyph, QRgb iconColour, const QString& title,
                     const QString& subtitle, const QString& closeName, QLabel** titleLabel, QLabel** subtitleLabel) {
  auto* header = new QHBoxLayout;
  auto* icon = new QLabel(dialog);
  icon->setPixmap(ui::glyphIcon(glyph, QColor::fromRgba(iconColour)).pixmap(28, 28));
  header->addWidget(icon);
  auto* titles = new QVBoxLayout;
  QLabel* t = plainLabel(title, 20, QFont::Bold, ui::colors::kSlate900, dialog);
  QLabel* s = plainLabel(subtitle, 13, QFont::Normal, ui::colors::kSlate500, dialog);
  titles->addWidget(t);
  titles->addWidget(s);
  header->addLayout(titles, 1);
  auto* close = new QPushButton(dialog);
  close->setObjectName(closeName);
  close->setIcon(ui::glyphIcon(ui::Glyph::Close, QColor::fromRgba(ui::colors::kSlate500)));
  close->setFixedSize(36, 36);
  close->setStyleSheet(QStringLiteral("QPushButton { border-radius: 18px; background: #F1F5F9; border: none; }"));
  QObject::connect(close, &QPushButton::clicked, dialog, [dialog] { ui::ResponsiveModal::finish(dialog); });
  header->addWidget(close, 0, Qt::AlignTop);
  column->addLayout(header);
  if (titleLabel) *titleLabel = t;
  if (subtitleLabel) *subtitleLabel = s;
}

}  // namespace qv::checkout_ui
