/*
 * Builds the pieces the staff dialogs and titled pages are made of, from permission and role cards
 * to page frames, and asks a yes/no question that can be awaited. The builders hold no state: each
 * draws the values it is given and reports taps through a callback, so a caller changes its own
 * data and builds again to show the result. They nest: the permission step contains the grid,
 * which contains the cards, and a stacked page is a titled page whose column is centred by
 * centredColumn(). confirm() is a coroutine and ends with true only for a yes.
 */
#include "staff/widgets/staff_form_parts.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui/colour_scale.h"
#include "ui/layout.h"
#include "ui/navigator.h"
#include "ui/responsive_modal.h"
#include "ui/text_lines.h"
#include "ui/theme_tokens.h"
#include "ui/widgets/question_dialog.h"

namespace qv {

namespace staff_ui {

QWidget* buildPermissionCheckboxCard(bool selected, const StaffPermissionItem& item, std::function<void()> onTap,
                                     QWidget* parent) {
  auto* card = new TapFrame(parent);
  card->setObjectName("permission_card_" + item.key);
  card->setProperty("selected", selected);
  card->setFixedHeight(68);
  // Qt writes the namespace separator in selectors as two dashes. Selecting by class keeps the
  // card's border off the labels inside.
  card->setStyleSheet(selected
                          ? QStringLiteral("qv--TapFrame{background:%1;border:1.5px solid %2;border-radius:12px;}")
                                .arg(ui::css(ui::colors::kSlate100), ui::css(ui::scale::kSlate700))
                          : QStringLiteral("qv--TapFrame{background:white;border:1px solid %1;border-radius:12px;}")
                                .arg(ui::css(ui::scale::kSlate200)));
  card->onTap = std::move(onTap);
  auto* row = new QHBoxLayout(card);
  row->setContentsMargins(10, 8, 10, 8);
  auto* icon = new QLabel(item.icon, card);
  icon->setFixedSize(36, 36);
  icon->setAlignment(Qt::AlignCenter);
  icon->setStyleSheet(QStringLiteral("background:%1;border-radius:9px;font-size:17px;border:none;")
                          .arg(selected ? ui::css(ui::scale::kSlate200) : ui::css(ui::scale::kSlate50)));
  row->addWidget(icon);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(1);
  auto* title = ui::form::label(item.label, {13, QFont::Bold}, card, ui::form::Fit::OneLine);
  auto* desc =
      ui::form::label(item.description, {11, QFont::Normal, ui::colors::kSlate500}, card, ui::form::Fit::OneLine);
  texts->addWidget(title);
  texts->addWidget(desc);
  row->addLayout(texts, 1);
  auto* box = new QLabel(selected ? QStringLiteral("☑") : QStringLiteral("☐"), card);
  box->setStyleSheet(QStringLiteral("font-size:18px;border:none;background:transparent;color:%1;")
                         .arg(selected ? ui::css(ui::colors::kSlate900) : ui::css(ui::scale::kSlate400)));
  row->addWidget(box);
  return card;
}

QWidget* buildPermissionsGrid(bool isWide, std::function<void(QString)> onToggle, const PermissionSelection& selected,
                              QWidget* parent) {
  auto* w = new QWidget(parent);
  w->setObjectName(isWide ? "permissions_grid_wide" : "permissions_grid_list");
  const auto& items = staffPermissionItems();
  if (isWide) {
    auto* g = new QGridLayout(w);
    g->setContentsMargins(0, 0, 0, 0);
    g->setHorizontalSpacing(10);
    g->setVerticalSpacing(10);
    for (int i = 0; i < items.size(); ++i) {
      // Each card's callback holds its own copy of the key, so it doesn't depend on the item list
      // or the loop.
      const QString key = items[i].key;
      // Fills the two columns row by row: item 0 goes to row 0, column 0, and item 5 to row 5 / 2
      // = 2, column 5 % 2 = 1.
      g->addWidget(buildPermissionCheckboxCard(
                       selected.contains(key), items[i], [onToggle, key] { onToggle(key); }, w),
                   i / 2, i % 2);
    }
  } else {
    auto* col = new QVBoxLayout(w);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    for (const auto& item : items) {
      const QString key = item.key;
      col->addWidget(buildPermissionCheckboxCard(
          selected.contains(key), item, [onToggle, key] { onToggle(key); }, w));
    }
  }
  return w;
}

QWidget* buildPermissionStep(bool isWide, const QString& role, const PermissionSelection& selected,
                             std::function<void(QString)> onToggle, std::function<void()> onSelectAll,
                             std::function<void()> onDefaults, QWidget* parent) {
  auto* w = new QWidget(parent);
  auto* col = new QVBoxLayout(w);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(10);
  auto* head = new QHBoxLayout;
  auto* texts = new QVBoxLayout;
  auto* caption = new QLabel(QStringLiteral("กำหนดสิทธิ์เมนูที่เข้าถึงได้"), w);
  caption->setStyleSheet(
      QStringLiteral("font-weight:700;font-size:14px;color:%1;").arg(ui::css(ui::colors::kSlate900)));
  auto* forRole = new QLabel(QStringLiteral("ค่าเริ่มต้นสำหรับ: ") + formatStaffRole(role), w);
  forRole->setObjectName("defaults_for_role");
  forRole->setStyleSheet(QStringLiteral("font-size:12px;color:%1;").arg(ui::css(ui::colors::kSlate500)));
  texts->addWidget(caption);
  texts->addWidget(forRole);
  head->addLayout(texts, 1);
  auto* all = new QPushButton(QStringLiteral("เลือกทั้งหมด"), w);
  all->setObjectName("select_all");
  auto* defaults = new QPushButton(QStringLiteral("ค่าเริ่มต้น"), w);
  defaults->setObjectName("defaults");
  for (auto* b : {all, defaults}) {
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QPushButton{color:%1;font-weight:700;font-size:12px;border:none;padding:4px 6px;}")
                         .arg(ui::css(ui::colors::kSuccess)));
    head->addWidget(b);
  }
  QObject::connect(all, &QPushButton::clicked, w, [onSelectAll] { onSelectAll(); });
  QObject::connect(defaults, &QPushButton::clicked, w, [onDefaults] { onDefaults(); });
  col->addLayout(head);
  // The toggle callback can be moved, as the grid is its last user here. selected is read during
  // the build and not kept.
  col->addWidget(buildPermissionsGrid(isWide, std::move(onToggle), selected, w));
  return w;
}

QWidget* buildRoleSelectors(const QString& role, std::function<void(QString)> onPick, QWidget* parent) {
  auto* w = new QWidget(parent);
  auto* row = new QHBoxLayout(w);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(10);
  struct R {
    const char* value;
    const char* title;
    const char* subtitle;
    const char* icon;
  };
  // The values are the texts compared with role and handed to onPick; the titles are only shown. A
  // role that is neither of the two leaves both cards unmarked, and tapping the marked card calls
  // onPick as well.
  for (const R& r :
       {R{"cashier", "พนักงานคิดเงิน", "หน้าร้าน / แคชเชียร์", "🧮"}, R{"chef", "พนักงานห้องครัว", "พ่อครัว / กุ๊ก", "🍲"}}) {
    const QString value = QString::fromLatin1(r.value);
    const bool sel = role == value;
    auto* card = new TapFrame(w);
    card->setObjectName("role_card_" + value);
    card->setProperty("selected", sel);
    card->setStyleSheet(sel ? QStringLiteral("qv--TapFrame{background:%1;border:2px solid %2;border-radius:12px;}")
                                  .arg(ui::css(ui::colors::kSlate100), ui::css(ui::colors::kSlate900))
                            : QStringLiteral("qv--TapFrame{background:white;border:1px solid %1;border-radius:12px;}")
                                  .arg(ui::css(ui::scale::kSlate200)));
    card->onTap = [onPick, value] { onPick(value); };
    auto* l = new QHBoxLayout(card);
    l->setContentsMargins(10, 10, 10, 10);
    // The icon and titles are UTF-8 text beyond Latin-1, so reading them like value above would
    // break each character into several.
    auto* icon = new QLabel(QString::fromUtf8(r.icon), card);
    icon->setStyleSheet("font-size:20px;border:none;background:transparent;");
    l->addWidget(icon);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto* t = ui::form::label(QString::fromUtf8(r.title), {13, QFont::Bold, 0}, card, ui::form::Fit::OneLine);
    auto* s = ui::form::label(QString::fromUtf8(r.subtitle), {11, QFont::Normal, ui::colors::kSlate500}, card,
                              ui::form::Fit::OneLine);
    texts->addWidget(t);
    texts->addWidget(s);
    l->addLayout(texts, 1);
    if (sel) {
      auto* mark = new QLabel(QStringLiteral("✔"), card);
      mark->setStyleSheet(QStringLiteral("color:%1;font-size:15px;border:none;background:transparent;")
                              .arg(ui::css(ui::colors::kBrandGreen)));
      l->addWidget(mark);
    }
    row->addWidget(card, 1);
  }
  return w;
}

QWidget* buildStepTabs(int step, int permissionCount, std::function<void(int)> onStep, QWidget* parent) {
  auto* track = new QFrame(parent);
  track->setObjectName("step_tabs");
  track->setStyleSheet(
      QStringLiteral("#step_tabs{background:%1;border-radius:12px;}").arg(ui::css(ui::colors::kSlate100)));
  auto* row = new QHBoxLayout(track);
  row->setContentsMargins(4, 4, 4, 4);
  row->setSpacing(4);
  const QStringList texts{QStringLiteral("👤  1. ข้อมูลพนักงาน"),
                          QStringLiteral("🛡  2. กำหนดสิทธิ์ (%1)").arg(permissionCount)};
  // Steps count from 0 while the captions count from 1, so step 0 marks the tab that reads 1.
  for (int i = 0; i < 2; ++i) {
    auto* b = new QPushButton(texts[i], track);
    b->setObjectName(QStringLiteral("step_tab_%1").arg(i));
    b->setCursor(Qt::PointingHandCursor);
    b->setMinimumHeight(36);
    b->setStyleSheet(
        i == step
            ? QStringLiteral("QPushButton{background:%1;color:white;font-weight:700;border:none;border-radius:9px;}")
                  .arg(ui::css(ui::colors::kSlate900))
            : QStringLiteral("QPushButton{background:transparent;color:%1;border:none;border-radius:9px;}")
                  .arg(ui::css(ui::colors::kSlate500)));
    // Reported for the current tab too; the caller decides what a repeated step means.
    QObject::connect(b, &QPushButton::clicked, track, [onStep, i] { onStep(i); });
    row->addWidget(b, 1);
  }
  return track;
}

void whiteSurface(QWidget* w) {
  // Both halves are needed: a plain child widget paints its Window colour only when it fills its
  // own background. The palette is copied, changed in one role and set again, which keeps its
  // other colours.
  w->setAutoFillBackground(true);
  QPalette pal = w->palette();
  pal.setColor(QPalette::Window, Qt::white);
  w->setPalette(pal);
}

QLabel* sectionTitle(const QString& icon, const QString& title, QRgb colour, QWidget* parent) {
  auto* l = new QLabel(icon + QStringLiteral("  ") + title, parent);
  // name() gives six hex digits without the alpha: 0xFF0F172A becomes #0F172A.
  l->setStyleSheet(QStringLiteral("font-weight:800;color:%1;margin-top:8px;").arg(QColor(colour).name().toUpper()));
  return l;
}

QWidget* centredColumn(QWidget* outer, int maxWidth, QMargins margins) {
  // outer must not have a layout yet, as a widget takes only one. The column comes back without a
  // layout, for the caller to add.
  auto* column = new QWidget(outer);
  column->setMaximumWidth(maxWidth);
  // The stretches keep the column in the middle once it stops growing.
  auto* row = new QHBoxLayout(outer);
  row->setContentsMargins(margins);
  row->addStretch(1);
  // A factor of 100 against 1 on each side gives the column nearly all the width while it is below
  // maxWidth. With 1000 pixels to share and a maximum of 640, the remaining 360 go to the sides,
  // about 180 each.
  row->addWidget(column, 100);
  row->addStretch(1);
  return column;
}

TitledPage buildTitledPage(QWidget* page, const QString& title, const char* backName, std::function<void()> onBack,
                           int spacing) {
  // page gets its only layout here, so it has to come without one. The caller adds its content to
  // the layout that is returned, with the returned column as parent.
  auto* pl = new QVBoxLayout(page);
  pl->setContentsMargins(0, 0, 0, 0);
  auto* bar = new QHBoxLayout;
  bar->setContentsMargins(12, 10, 12, 0);
  auto* back = new QToolButton(page);
  back->setObjectName(QString::fromLatin1(backName));
  back->setText(QStringLiteral("←"));
  back->setAutoRaise(true);
  QObject::connect(back, &QToolButton::clicked, page, std::move(onBack));
  bar->addWidget(back);
  auto* heading = new QLabel(title, page);
  heading->setStyleSheet("font-weight:800;font-size:18px;");
  bar->addWidget(heading, 1);
  pl->addLayout(bar);
  auto* area = new QScrollArea(page);
  area->setWidgetResizable(true);
  area->setFrameShape(QFrame::NoFrame);
  auto* outer = new QWidget;
  QWidget* column = centredColumn(outer, 640, {16, 12, 16, 24});
  auto* col = new QVBoxLayout(column);
  col->setSpacing(spacing);
  // Set only after outer has its layout, which the scroll area needs in order to show the content.
  // From here on the area owns outer.
  area->setWidget(outer);
  pl->addWidget(area, 1);
  return {column, col};
}

TitledPage buildStackedPage(QWidget* page, const QString& title, const char* backName, int spacing) {
  return buildTitledPage(
      page, title, backName,
      [page] {
        // The navigator is looked up at the click, not when the page is built; without one the
        // arrow does nothing. The bare page pointer holds because buildTitledPage() ties the
        // connection to the page.
        if (Navigator* nav = Navigator::global()) nav->popPageOf(page);
      },
      spacing);
}

QFrame* greenHeadCard(const QString& name, QWidget* parent) {
  auto* card = new QFrame(parent);
  card->setObjectName(name);
  // name serves as object name and as id selector, so it has to be a plain identifier. The id
  // keeps the gradient off the labels placed on the card, and the gradient runs from top left to
  // bottom right.
  card->setStyleSheet(
      QStringLiteral("#%1{background:qlineargradient(x1:0,y1:0,x2:1,y2:1,stop:0 %2,stop:1 %3);border-radius:16px;}")
          .arg(name, ui::css(ui::scale::kGreen900), ui::css(ui::scale::kGreen500)));
  return card;
}

QToolButton* passwordEye(QLineEdit* field, bool hidden) {
  auto* eye = new QToolButton(field);
  // hidden only picks the icon. The button changes neither the field's echo mode nor itself; the
  // caller connects the click and sees to that, as passwordField() does for the dialogs.
  eye->setText(hidden ? QStringLiteral("🙈") : QStringLiteral("👁"));
  eye->setAutoRaise(true);
  eye->setCursor(Qt::PointingHandCursor);
  ui::form::keepAtRightEdge(field, eye, 32, 4, 4);
  // The right margin of 36 keeps typed text from running under the eye.
  field->setTextMargins(22, 0, 36, 0);
  return eye;
}

QWidget* headingRow(const QString& icon, QRgb tile, const QString& title, const QString& subtitle, QWidget* parent,
                    QWidget* trailing) {
  return ui::hold(new QWidget(parent),
                  ui::form::header(parent, ui::form::emojiMark(icon, tile), title, subtitle, {}, {}, trailing).layout);
}

QWidget* closingHeadingRow(const QString& icon, QRgb tile, const QString& title, const QString& subtitle,
                           QWidget* parent, std::function<void()> onClose, bool closeEnabled,
                           const QString& closeName) {
  ui::form::HeaderLook look;
  look.toolClose = true;
  look.closeSize = 0;
  const ui::form::Header h =
      ui::form::header(parent, ui::form::emojiMark(icon, tile), title, subtitle, look, closeName);
  // Disabled when the caller must not be closed at the moment; the staff dialogs pass false while
  // a save runs.
  h.toolClose->setEnabled(closeEnabled);
  QObject::connect(h.toolClose, &QToolButton::clicked, parent, [onClose] { onClose(); });
  return ui::hold(new QWidget(parent), h.layout);
}

// Everything but context is taken by value, because a reference could outlive its target while the
// question waits for an answer.
QCoro::Task<bool> confirm(QWidget* context, QString icon, QRgb tile, QString title, QString subtitle, QStringList lines,
                          QString cancelText, QString confirmText, QRgb barrier) {
  ui::form::Question q{ui::form::emojiMark(icon, tile), title, subtitle, {}, cancelText, confirmText};
  for (const QString& line : lines) q.lines << ui::form::QuestionLine{line, {13, QFont::Normal, ui::scale::kSlate700}};
  ui::form::QuestionLook look;
  look.name = QStringLiteral("confirm_dialog");
  look.noName = QStringLiteral("confirm_no");
  look.yesName = QStringLiteral("confirm_yes");
  look.head.spacing = 6;
  look.modal = ui::form::questionModal(barrier);
  auto asked = ui::form::ask(context, q, look);
  // co_await binds tighter than ==, so the answer is compared, not the task. Any answer but Yes
  // counts as a no.
  co_return co_await std::move(asked) == ui::form::Answer::Yes;
}

}  // namespace staff_ui
}  // namespace qv
