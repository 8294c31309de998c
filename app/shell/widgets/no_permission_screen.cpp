/*
 * Builds the page for a user who may open no module: a white bar on top, a centred explanation
 * below it, and a sign-out button in both places. The two buttons start the same signOut
 * coroutine, which hands the work to SessionLifecycle. They share the running_ flag, so a second
 * press during a sign-out does nothing, whichever button it comes from.
 */
#include "shell/widgets/no_permission_screen.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

#include "shell/main.h"
#include "shell/quorvane_app.h"
#include "account/session_lifecycle.h"
#include "ui/colour_scale.h"
#include "shell/widgets/shell_visuals.h"
#include "ui/widgets/form_kit.h"
#include "account/permission_route_helper.h"
#include "shell/shell_log.h"
#include "ui/app_icons.h"
#include "ui/theme_tokens.h"

namespace qv {

NoPermissionScreen::NoPermissionScreen(QWidget* parent) : QWidget(parent) {
  setObjectName("NoPermissionScreen");
  fillGround(this, QColor::fromRgba(ui::scale::kSlate50));

  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  auto* bar = new QWidget(this);
  bar->setObjectName("app_bar");
  fillGround(bar, Qt::white);
  bar->setFixedHeight(56);
  auto* barRow = new QHBoxLayout(bar);
  barRow->setContentsMargins(16, 0, 8, 0);
  barRow->addWidget(ui::form::label(QString::fromUtf8("ไม่มีสิทธิ์เข้าถึง"), {18, QFont::Bold, ui::colors::kSlate900}, bar,
                                    ui::form::Fit::Wrap));
  barRow->addStretch(1);
  signOutIcon_ = new QToolButton(bar);
  signOutIcon_->setObjectName("sign_out_icon");
  signOutIcon_->setIcon(ui::glyphIcon(ui::Glyph::Logout, QColor::fromRgba(ui::colors::kError)));
  signOutIcon_->setIconSize(QSize(22, 22));
  signOutIcon_->setToolTip(QString::fromUtf8("ออกจากระบบ"));
  signOutIcon_->setStyleSheet(
      QStringLiteral("QToolButton{color:%1;font-size:20px;border:none;padding:6px;}").arg(ui::css(ui::colors::kError)));
  barRow->addWidget(signOutIcon_);
  col->addWidget(bar);

  auto* body = new QVBoxLayout;
  body->setContentsMargins(32, 24, 32, 32);
  body->setSpacing(12);
  // This stretch and the one after the button share the spare height, which keeps the block
  // between them vertically centred below the bar.
  body->addStretch(1);
  body->addWidget(new NoticeIcon(ui::Glyph::Lock, 48, QColor::fromRgba(ui::colors::kWarning),
                                 QColor::fromRgba(ui::scale::kAmber100), this),
                  0, Qt::AlignHCenter);
  auto* heading = ui::form::label(QString::fromUtf8("ยังไม่ได้รับสิทธิ์การใช้งาน"), {20, QFont::Bold, ui::colors::kSlate900},
                                  this, ui::form::Fit::Wrap);
  heading->setAlignment(Qt::AlignCenter);
  body->addWidget(heading);
  auto* text = ui::form::label(QString::fromUtf8("บัญชีพนักงานนี้ยังไม่ได้รับสิทธิ์เข้าถึงโมดูลใดๆ\n"
                                                 "กรุณาติดต่อเจ้าของร้านเพื่อกำหนดสิทธิ์การใช้งาน"),
                               {14, QFont::Normal, ui::colors::kSlate500}, this, ui::form::Fit::Wrap);
  text->setAlignment(Qt::AlignCenter);
  body->addWidget(text);
  body->addSpacing(8);
  signOut_ = greenButton(QString::fromUtf8("ออกจากระบบ"), this);
  signOut_->setIcon(ui::glyphIcon(ui::Glyph::Logout, Qt::white));
  signOut_->setObjectName("sign_out");
  body->addWidget(signOut_, 0, Qt::AlignHCenter);
  body->addStretch(1);
  col->addLayout(body, 1);

  // A click slot cannot await, so the coroutine is started detached. Neither button is disabled
  // meanwhile; the check at the top of signOut absorbs further presses.
  auto start = [this] { startDetached(signOut()); };
  connect(signOut_, &QPushButton::clicked, this, start);
  connect(signOutIcon_, &QToolButton::clicked, this, start);
}

QCoro::Task<> NoPermissionScreen::signOut() {
  if (running_) co_return;
  // Set before the first suspension, so a click handled while the sign-out is pending already sees
  // it. It goes back to false only when the sign-out reports false; after a success the screen
  // takes no more presses.
  running_ = true;
  // The screen may be deleted while the sign-out is awaited. The guarded pointer turns null then,
  // and the code after the await must go through it instead of using this.
  QPointer<NoPermissionScreen> self(this);
  // The session's one end, as the drawer and the profile use it; when the
  // sign-in stays stored the user stays here, is told so and can press again.
  auto out = SessionLifecycle::signOut();
  const bool signedOut = co_await std::move(out);
  if (!signedOut && self) self->running_ = false;
}

}  // namespace qv
