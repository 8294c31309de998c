#include "menu/editor_parts.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QStandardItemModel>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/value_reader.h"
#include "menu/menu_palette.h"
#include "ui/theme_tokens.h"

namespace qv::menu {

EditorHeader editorHeader(QWidget* parent, ui::Glyph glyph, QColor iconColor, QColor iconGround, const QString& title,
                          const QString& subtitle, const QString& closeName) {
  ui::form::HeaderLook look;
  look.title = ui::form::TextLook{17, QFont::DemiBold, menu_palette::kStone800, QStringLiteral("Kanit")};
  look.subtitle = ui::form::TextLook{12.5, QFont::Normal, menu_palette::kStone500, QStringLiteral("Sarabun")};
  look.titleFit = ui::form::Fit::Natural;
  look.subtitleFit = ui::form::Fit::Wrap;
  look.spacing = 12;
  look.textSpacing = 2;
  look.closeSize = 31;
  look.closeRadius = 16;
  look.closeGround = menu_palette::kStone100;
  look.closeInk = menu_palette::kStone500;
  return ui::form::header(parent, ui::form::glyphMark(glyph, iconColor.rgba(), iconGround.rgba(), 44, 12, 22), title,
                          subtitle, look, closeName);
}

namespace {

ui::form::FieldLook editorFieldLook() {
  ui::form::FieldLook look;
  look.height = 0;
  look.ground = menu_palette::kWhite;
  look.border = menu_palette::kStone200;
  look.focusBorder = 0;
  look.radius = 12;
  look.padding = QStringLiteral("8px 10px");
  look.font = ui::form::TextLook{14, QFont::Normal, menu_palette::kStone800, QStringLiteral("Sarabun")};
  return look;
}

}  // namespace

QLabel* editorText(const QString& text, double px, int weight, QRgb colour, QWidget* parent, ui::form::Fit fit) {
  return ui::form::label(text, ui::form::TextLook(px, weight, colour, QStringLiteral("Sarabun")), parent, fit);
}

QString editorFieldStyle() { return ui::form::fieldSheet(editorFieldLook(), QStringLiteral("QLineEdit,QComboBox")); }

QLineEdit* editorLineField(const QString& objectName, const QString& hint, QWidget* parent, bool centred) {
  QLineEdit* f = ui::form::lineField(hint, editorFieldLook(), {}, {}, parent);
  f->setObjectName(objectName);
  if (centred) f->setAlignment(Qt::AlignCenter);
  return f;
}

void fillCategoryBox(QComboBox* box, const QList<QVariantMap>& choices) {
  for (const QVariantMap& c : choices) box->addItem(read::text(c.value("name")), read::text(c.value("id")));
  if (!choices.isEmpty()) return;
  box->addItem(QStringLiteral("ยังไม่มีรายการ"));
  if (auto* model = qobject_cast<QStandardItemModel*>(box->model())) model->item(0)->setEnabled(false);
}

void paintEditorCard(QWidget* widget, bool topCornersOnly) {
  QPainter p(widget);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor::fromRgba(menu_palette::kStone50));
  const QRectF r(widget->rect());
  constexpr double kRadius = 24;
  QPainterPath path;
  path.addRoundedRect(r, kRadius, kRadius);
  if (topCornersOnly) path.addRect(r.adjusted(0, kRadius, 0, 0));
  p.drawPath(path.simplified());
}

}  // namespace qv::menu
