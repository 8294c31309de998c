#include "staff/widgets/staff_history_dialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "staff/staff_permissions.h"
#include "staff/widgets/staff_form_parts.h"
#include "ui/avatar_tile.h"
#include "ui/responsive_modal.h"

namespace qv {

namespace {

QWidget* sectionTitle(const QString& text, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  l->setStyleSheet("font-weight:700;font-size:13px;color:#334155;");
  return l;
}

QWidget* timelineRow(const QString& icon, QRgb colour, const QString& label, const QString& value, QWidget* parent,
                     QRgb valueColour = 0xFF0F172A) {
  auto* w = new QWidget(parent);
  auto* row = new QHBoxLayout(w);
  row->setContentsMargins(0, 0, 0, 0);
  auto* tile = new QLabel(icon, w);
  tile->setFixedSize(32, 32);
  tile->setAlignment(Qt::AlignCenter);
  QColor tint = QColor::fromRgba(colour);
  tint.setAlphaF(0.12);
  tile->setStyleSheet(QStringLiteral("background:%1;border-radius:8px;").arg(tint.name(QColor::HexArgb)));
  row->addWidget(tile);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(0);
  auto* l = new QLabel(label, w);
  l->setStyleSheet("font-size:11px;color:#64748B;");
  auto* v = new QLabel(value, w);
  v->setObjectName("timeline_value");
  v->setStyleSheet(
      QStringLiteral("font-size:13px;font-weight:600;color:%1;").arg(QColor::fromRgba(valueColour).name()));
  texts->addWidget(l);
  texts->addWidget(v);
  row->addLayout(texts, 1);
  return w;
}

}  // namespace

StaffHistoryDialog::StaffHistoryDialog(StaffRow staff, std::function<void()> onEditPermissions, QWidget* parent)
    : QWidget(parent), staff_(std::move(staff)), onEditPermissions_(std::move(onEditPermissions)) {
  setObjectName("StaffHistoryDialog");
  staff_ui::whiteSurface(this);
  const bool active = staff_row::isActive(staff_);
  const QString role = staff_row::cardRole(staff_);
  const QString email = staff_row::email(staff_);
  const QStringList perms = staff_row::permissions(staff_);
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(18, 16, 18, 14);
  col->setSpacing(10);
  auto* close = new QToolButton(this);
  close->setObjectName("dialog_close");
  close->setText(QStringLiteral("✕"));
  close->setAutoRaise(true);
  connect(close, &QToolButton::clicked, this, [this] { ui::ResponsiveModal::finish(this); });
  col->addWidget(staff_ui::headingRow(QStringLiteral("🪪"), active ? 0xFF7C3AED : 0xFF94A3B8,
                                      QStringLiteral("ประวัติพนักงานในระบบ"), QStringLiteral("บันทึกวันที่สร้างและวันที่ถอดสิทธิ์"),
                                      this, close));
  auto* body = new QWidget;
  auto* bc = new QVBoxLayout(body);
  bc->setContentsMargins(0, 0, 6, 0);
  bc->setSpacing(10);

  auto* card = new QFrame(body);
  card->setObjectName("history_profile_card");
  card->setStyleSheet("#history_profile_card{background:#F8FAFC;border:1px solid #E2E8F0;border-radius:12px;}");
  auto* cr = new QHBoxLayout(card);
  const QString avatar = staff_row::avatarUrl(staff_);
  QWidget* pic;
  if (!avatar.isEmpty()) {
    auto* tile = new ui::AvatarTile(48, 12, QColor::fromRgba(0xFFF1F5F9), QColor::fromRgba(0xFF94A3B8), card);
    tile->showAvatar(QImage(), avatar);
    pic = tile;
  } else {
    auto* l = new QLabel(role == QLatin1String("chef") ? QStringLiteral("🍲") : QStringLiteral("👤"), card);
    l->setObjectName(role == QLatin1String("chef") ? "history_icon_chef" : "history_icon_person");
    l->setFixedSize(48, 48);
    l->setAlignment(Qt::AlignCenter);
    l->setStyleSheet(QStringLiteral("font-size:22px;background:#E2E8F0;border-radius:12px;color:%1;")
                         .arg(active ? "#0F172A" : "#94A3B8"));
    pic = l;
  }
  cr->addWidget(pic, 0, Qt::AlignTop);
  auto* info = new QVBoxLayout;
  auto* nameRow = new QHBoxLayout;
  auto* name = new QLabel(staff_row::displayName(staff_), card);
  name->setObjectName("history_name");
  name->setStyleSheet("font-weight:800;font-size:15px;");
  nameRow->addWidget(name);
  auto* roleChip = ui::form::pill(formatStaffRole(role), role == QLatin1String("chef") ? 0xFFB45309 : 0xFF475569,
                                  role == QLatin1String("chef") ? 0xFFFEF3C7 : 0xFFF1F5F9, card);
  roleChip->setObjectName("history_role");
  nameRow->addWidget(roleChip);
  nameRow->addStretch(1);
  info->addLayout(nameRow);
  auto* mail = new QLabel(card);
  mail->setObjectName("history_email");
  if (!email.isEmpty()) {
    mail->setText(email);
    mail->setStyleSheet("font-size:12px;color:#475569;");
  } else if (active) {
    mail->setText(QStringLiteral("-"));
  } else {
    mail->setText(QStringLiteral("(ปลดปล่อยชื่อผู้ใช้/อีเมลแล้ว)"));
    mail->setStyleSheet("font-size:12px;color:#94A3B8;font-style:italic;");
  }
  info->addWidget(mail);
  auto* status = active ? ui::form::pill(QStringLiteral("✔ กำลังปฏิบัติงาน (ใช้งานอยู่)"), 0xFF15803D, 0xFFDCFCE7, card)
                        : ui::form::pill(QStringLiteral("⛔ ถอดสิทธิ์ออกจากร้านแล้ว"), 0xFF64748B, 0xFFF1F5F9, card);
  status->setObjectName("history_status");
  info->addWidget(status);
  cr->addLayout(info, 1);
  bc->addWidget(card);

  bc->addWidget(sectionTitle(QStringLiteral("บันทึกวันเวลาในระบบ"), body));
  auto* panel = new QFrame(body);
  panel->setObjectName("history_times");
  panel->setStyleSheet("#history_times{border:1px solid #E2E8F0;border-radius:12px;}");
  auto* pc = new QVBoxLayout(panel);
  auto* created = timelineRow(QStringLiteral("📅"), 0xFF16A34A, QStringLiteral("วันที่สร้างบัญชีในระบบ"),
                              formatThaiDateTime(staff_.value("created_at")), panel);
  created->setObjectName("created_row");
  pc->addWidget(created);
  if (!active) {
    auto* line = new QFrame(panel);
    line->setFixedHeight(1);
    line->setStyleSheet("background:#E2E8F0;");
    pc->addWidget(line);
    auto* detached = timelineRow(QStringLiteral("📵"), 0xFFDC2626, QStringLiteral("วันที่ถอดออกจากระบบ"),
                                 formatThaiDateTime(staff_row::detachTime(staff_)), panel, 0xFFDC2626);
    detached->setObjectName("detached_row");
    pc->addWidget(detached);
  }
  bc->addWidget(panel);

  if (!perms.isEmpty()) {
    auto* title = sectionTitle(QStringLiteral("สิทธิ์เมนูที่ได้รับมอบหมาย (%1)").arg(perms.size()), body);
    title->setObjectName("permissions_title");
    bc->addWidget(title);
    auto* chips = new QWidget(body);
    chips->setObjectName("permission_chips");
    auto* g = new QGridLayout(chips);
    g->setContentsMargins(0, 0, 0, 0);
    g->setSpacing(6);
    for (int i = 0; i < perms.size(); ++i) {
      auto* c = ui::form::pill(QStringLiteral("✓ ") + permissionName(perms[i]), 0xFF334155, 0xFFF1F5F9, chips);
      g->addWidget(c, i / 3, i % 3, Qt::AlignLeft);
    }
    bc->addWidget(chips);
  }
  bc->addStretch(1);
  auto* area = new QScrollArea(this);
  area->setWidgetResizable(true);
  area->setFrameShape(QFrame::NoFrame);
  area->setWidget(body);
  col->addWidget(area, 1);

  auto* foot = new QHBoxLayout;
  auto* closeButton = ui::form::button(QStringLiteral("ปิด"), ui::form::outlined(staff_palette::kSlate700), this);
  closeButton->setObjectName("close_button");
  connect(closeButton, &QPushButton::clicked, this, [this] { ui::ResponsiveModal::finish(this); });
  foot->addWidget(closeButton, 1);
  if (active) {
    auto* edit = ui::form::button(QStringLiteral("🎛  แก้ไขสิทธิ์"),
                                  ui::form::filled(ui::colors::kSlate900), this);
    edit->setObjectName("edit_permissions");
    connect(edit, &QPushButton::clicked, this, [this] {
      if (onEditPermissions_) onEditPermissions_();
    });
    foot->addWidget(edit, 1);
  }
  col->addLayout(foot);
}

}  // namespace qv
