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
#include "ui/theme_tokens.h"

namespace qv::menu {

EditorHeader editorHeader(QWidget* parent, ui::Glyph glyph, QColor iconColor, QColor iconGround, const QString& title,
                          const QString& subtitle, const QString& closeName) {
  auto* header = new QHBoxLayout;
  header->setSpacing(12);
  auto* mark = new QLabel(parent);
  mark->setFixedSize(44, 44);
  mark->setAlignment(Qt::AlignCenter);
  mark->setPixmap(ui::glyphIcon(glyph, iconColor).pixmap(22, 22));
  mark->setStyleSheet(QStringLiteral("background:%1;border-radius:12px;").arg(iconGround.name()));
  header->addWidget(mark, 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  auto* titleLabel = new QLabel(title, parent);
  titleLabel->setFont(ui::appFont(17, QFont::DemiBold, "Kanit"));
  titleLabel->setStyleSheet(QStringLiteral("color:#292524;"));
  auto* subtitleLabel = new QLabel(subtitle, parent);
  subtitleLabel->setWordWrap(true);
  subtitleLabel->setFont(ui::appFont(12.5));
  subtitleLabel->setStyleSheet(QStringLiteral("color:#78716C;"));
  texts->addWidget(titleLabel);
  texts->addWidget(subtitleLabel);
  header->addLayout(texts, 1);
  auto* close = new QToolButton(parent);
  close->setObjectName(closeName);
  close->setCursor(Qt::PointingHandCursor);
  close->setIcon(ui::glyphIcon(ui::Glyph::Close, QColor::fromRgba(0xFF78716C)));
  close->setStyleSheet(QStringLiteral("QToolButton{background:#F5F5F4;border:none;border-radius:16px;padding:6px;}"));
  header->addWidget(close, 0, Qt::AlignTop);
  return {header, close};
}

QString editorFieldStyle() {
  return QStringLiteral(
      "QLineEdit,QComboBox{background:white;border:1px solid #E7E5E4;border-radius:12px;padding:8px 10px;"
      "color:#292524;}");
}

QLineEdit* editorLineField(const QString& objectName, const QString& hint, QWidget* parent, bool centred) {
  auto* f = new QLineEdit(parent);
  f->setObjectName(objectName);
  f->setPlaceholderText(hint);
  f->setFont(ui::appFont(14));
  f->setStyleSheet(editorFieldStyle());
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
  p.setBrush(QColor::fromRgba(0xFFFAFAF9));
  const QRectF r(widget->rect());
  constexpr double kRadius = 24;
  QPainterPath path;
  path.addRoundedRect(r, kRadius, kRadius);
  if (topCornersOnly) path.addRect(r.adjusted(0, kRadius, 0, 0));
  p.drawPath(path.simplified());
}

}  // namespace qv::menu
