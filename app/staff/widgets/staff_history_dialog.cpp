/*
 * Builds the modal that shows one staff account's record, entirely in the constructor and from the
 * row kept in staff_. A fixed heading and footer enclose a scroll area whose body stacks the
 * profile card, the time panel and, when there are any, the permission chips. Whether the row is
 * active decides the heading colour, the status, the detached entry and the edit button. The cross
 * and the close button end the modal themselves, while the edit button only runs
 * onEditPermissions_, so its owner decides what follows.
 */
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
#include "ui/colour_scale.h"
#include "ui/avatar_tile.h"
#include "ui/responsive_modal.h"
#include "ui/theme_tokens.h"

namespace qv {

namespace {

// Unqualified calls below reach this plain version; the one with a pictograph and colour is in
// staff_ui and needs that prefix.
QWidget* sectionTitle(const QString& text, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  l->setStyleSheet(QStringLiteral("font-weight:700;font-size:13px;color:%1;").arg(ui::css(ui::scale::kSlate700)));
  return l;
}

// Both rows of the time panel come from here, so their value labels share the name timeline_value.
// A lookup has to start from created_row or detached_row, the names the constructor sets on the
// returned widgets.
QWidget* timelineRow(const QString& icon, QRgb colour, const QString& label, const QString& value, QWidget* parent,
                     QRgb valueColour = ui::colors::kSlate900) {
  auto* w = new QWidget(parent);
  auto* row = new QHBoxLayout(w);
  row->setContentsMargins(0, 0, 0, 0);
  auto* tile = new QLabel(icon, w);
  tile->setFixedSize(32, 32);
  tile->setAlignment(Qt::AlignCenter);
  QColor tint = QColor::fromRgba(colour);
  tint.setAlphaF(0.12);
  // HexArgb keeps the 12% alpha in the colour text. Plain name() would give #rrggbb and paint the
  // tile in the full colour.
  tile->setStyleSheet(QStringLiteral("background:%1;border-radius:8px;").arg(tint.name(QColor::HexArgb)));
  row->addWidget(tile);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(0);
  auto* l = new QLabel(label, w);
  l->setStyleSheet(QStringLiteral("font-size:11px;color:%1;").arg(ui::css(ui::colors::kSlate500)));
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

// Both arguments are moved into the members before the body runs, so the body has to read staff_;
// the staff parameter is left in a moved-from state.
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
  // The cross finishes the modal without a result, which StaffManagementScreen tells apart from
  // the "edit" result.
  col->addWidget(
      staff_ui::closingHeadingRow(QStringLiteral("🪪"), active ? ui::scale::kViolet600 : ui::scale::kSlate400,
                                  QStringLiteral("ประวัติพนักงานในระบบ"), QStringLiteral("บันทึกวันที่สร้างและวันที่ถอดสิทธิ์"), this,
                                  [this] { ui::ResponsiveModal::finish(this); }));
  // Made without a parent because setWidget() below hands it to the scroll area, which then owns
  // it and its children.
  auto* body = new QWidget;
  auto* bc = new QVBoxLayout(body);
  bc->setContentsMargins(0, 0, 6, 0);
  bc->setSpacing(10);

  auto* card = new QFrame(body);
  card->setObjectName("history_profile_card");
  // The #name selector keeps the border on the card itself. A bare declaration would pass down to
  // the labels inside and frame each of them too.
  card->setStyleSheet(QStringLiteral("#history_profile_card{background:%1;border:1px solid %2;border-radius:12px;}")
                          .arg(ui::css(ui::scale::kSlate50), ui::css(ui::scale::kSlate200)));
  auto* cr = new QHBoxLayout(card);
  const QString avatar = staff_row::avatarUrl(staff_);
  QWidget* pic;
  if (!avatar.isEmpty()) {
    auto* tile = new ui::AvatarTile(48, 12, QColor::fromRgba(ui::colors::kSlate100),
                                    QColor::fromRgba(ui::scale::kSlate400), card);
    tile->showAvatar(QImage(), avatar);
    pic = tile;
  } else {
    // Only chef has its own pictograph; any other role, cashier included, gets the person. An
    // inactive account is drawn in paler grey.
    auto* l = new QLabel(role == QLatin1String("chef") ? QStringLiteral("🍲") : QStringLiteral("👤"), card);
    l->setObjectName(role == QLatin1String("chef") ? "history_icon_chef" : "history_icon_person");
    l->setFixedSize(48, 48);
    l->setAlignment(Qt::AlignCenter);
    l->setStyleSheet(QStringLiteral("font-size:22px;background:%1;border-radius:12px;color:%2;")
                         .arg(ui::css(ui::scale::kSlate200),
                              active ? ui::css(ui::colors::kSlate900) : ui::css(ui::scale::kSlate400)));
    pic = l;
  }
  cr->addWidget(pic, 0, Qt::AlignTop);
  auto* info = new QVBoxLayout;
  auto* nameRow = new QHBoxLayout;
  auto* name = new QLabel(staff_row::displayName(staff_), card);
  name->setObjectName("history_name");
  name->setStyleSheet("font-weight:800;font-size:15px;");
  nameRow->addWidget(name);
  auto* roleChip =
      ui::form::pill(formatStaffRole(role), role == QLatin1String("chef") ? ui::scale::kAmber700 : ui::scale::kSlate600,
                     role == QLatin1String("chef") ? ui::scale::kAmber100 : ui::colors::kSlate100, card);
  roleChip->setObjectName("history_role");
  nameRow->addWidget(roleChip);
  nameRow->addStretch(1);
  info->addLayout(nameRow);
  auto* mail = new QLabel(card);
  mail->setObjectName("history_email");
  // Three outcomes: the address if there is one, a dash for an active account without one, and for
  // a detached account an italic note that its user name and address were released.
  if (!email.isEmpty()) {
    mail->setText(email);
    mail->setStyleSheet(QStringLiteral("font-size:12px;color:%1;").arg(ui::css(ui::scale::kSlate600)));
  } else if (active) {
    mail->setText(QStringLiteral("-"));
  } else {
    mail->setText(QStringLiteral("(ปลดปล่อยชื่อผู้ใช้/อีเมลแล้ว)"));
    mail->setStyleSheet(
        QStringLiteral("font-size:12px;color:%1;font-style:italic;").arg(ui::css(ui::scale::kSlate400)));
  }
  info->addWidget(mail);
  auto* status = active ? ui::form::pill(QStringLiteral("✔ กำลังปฏิบัติงาน (ใช้งานอยู่)"), ui::colors::kSuccess,
                                         ui::colors::kBrandGreenPale, card)
                        : ui::form::pill(QStringLiteral("⛔ ถอดสิทธิ์ออกจากร้านแล้ว"), ui::colors::kSlate500,
                                         ui::colors::kSlate100, card);
  status->setObjectName("history_status");
  info->addWidget(status);
  cr->addLayout(info, 1);
  bc->addWidget(card);

  bc->addWidget(sectionTitle(QStringLiteral("บันทึกวันเวลาในระบบ"), body));
  auto* panel = new QFrame(body);
  panel->setObjectName("history_times");
  panel->setStyleSheet(
      QStringLiteral("#history_times{border:1px solid %1;border-radius:12px;}").arg(ui::css(ui::scale::kSlate200)));
  auto* pc = new QVBoxLayout(panel);
  auto* created = timelineRow(QStringLiteral("📅"), ui::colors::kBrandGreen, QStringLiteral("วันที่สร้างบัญชีในระบบ"),
                              formatThaiDateTime(staff_.value("created_at")), panel);
  created->setObjectName("created_row");
  pc->addWidget(created);
  // A detached account gets a hairline and a second entry in the error colour; an active one shows
  // the creation time alone.
  if (!active) {
    auto* line = new QFrame(panel);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background:%1;").arg(ui::css(ui::scale::kSlate200)));
    pc->addWidget(line);
    auto* detached = timelineRow(QStringLiteral("📵"), ui::colors::kError, QStringLiteral("วันที่ถอดออกจากระบบ"),
                                 formatThaiDateTime(staff_row::detachTime(staff_)), panel, ui::colors::kError);
    detached->setObjectName("detached_row");
    pc->addWidget(detached);
  }
  bc->addWidget(panel);

  // An empty list leaves out the heading as well, so a count of 0 is not shown.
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
      auto* c = ui::form::pill(QStringLiteral("✓ ") + getPermissionName(perms[i]), ui::scale::kSlate700,
                               ui::colors::kSlate100, chips);
      // Fills three columns row by row: i = 4 lands in row 1, column 1, and seven permissions take
      // two full rows and one cell of a third.
      g->addWidget(c, i / 3, i % 3, Qt::AlignLeft);
    }
    bc->addWidget(chips);
  }
  // The scroll area stretches body to at least the viewport's height, and this takes up the spare
  // room so that the sections stay packed at the top.
  bc->addStretch(1);
  auto* area = new QScrollArea(this);
  area->setWidgetResizable(true);
  area->setFrameShape(QFrame::NoFrame);
  area->setWidget(body);
  col->addWidget(area, 1);

  auto* foot = new QHBoxLayout;
  auto* closeButton = ui::form::button(QStringLiteral("ปิด"), ui::form::outlined(ui::scale::kSlate700), this);
  closeButton->setObjectName("close_button");
  connect(closeButton, &QPushButton::clicked, this, [this] { ui::ResponsiveModal::finish(this); });
  foot->addWidget(closeButton, 1);
  // Detached accounts offer no way to the permission editor, and the close button then has the
  // whole footer.
  if (active) {
    auto* edit = ui::form::button(QStringLiteral("🎛  แก้ไขสิทธิ์"),
                                  ui::form::filled(ui::colors::kSlate900), this);
    edit->setObjectName("edit_permissions");
    connect(edit, &QPushButton::clicked, this, [this] {
      // The member is read at click time, so an action given through setOnEditPermissions() after
      // construction still counts. The check matters because the screen constructs the dialog with
      // an empty function, and calling an empty std::function throws.
      if (onEditPermissions_) onEditPermissions_();
    });
    foot->addWidget(edit, 1);
  }
  col->addLayout(foot);
}

}  // namespace qv
