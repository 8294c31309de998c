#include "shell/widgets/update_screen.h"

#include <QVBoxLayout>

#include "shell/shell_palette.h"
#include "shell/widgets/shell_visuals.h"
#include "ui/widgets/form_kit.h"
#include "shell/system_status_service.h"
#include "ui/theme_tokens.h"

namespace qv {

UpdateScreen::UpdateScreen(bool forced, const QString& targetVersion, const QString& updateUrl,
                           std::function<void()> onLater, QSize minButton, QWidget* parent)
    : QWidget(parent) {
  setObjectName("update_screen");
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, QColor::fromRgba(kNoticeBackground));
  setPalette(pal);

  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(32, 32, 32, 32);
  col->setSpacing(14);
  col->addStretch(1);
  col->addWidget(new NoticeIcon(ui::Glyph::SystemUpdate, 58, QColor::fromRgba(kAccentGreen),
                                QColor::fromRgba(shell_palette::kPaleGreen), this),
                 0, Qt::AlignHCenter);
  auto* title = ui::form::label(forced ? QStringLiteral("จำเป็นต้องอัปเดตแอป") : QStringLiteral("มีแอปเวอร์ชันใหม่"),
                                {22, QFont::Bold, ui::colors::kSlate900}, this, ui::form::Fit::Wrap);
  title->setObjectName("title");
  title->setAlignment(Qt::AlignCenter);
  col->addWidget(title);
  auto* text = ui::form::label(QStringLiteral("กรุณาอัปเดตแอปเป็นเวอร์ชันล่าสุด (") + targetVersion +
                                   QStringLiteral(") เพื่อใช้งานฟังก์ชันที่ครบถ้วนและราบรื่นยิ่งขึ้น"),
                               {14, QFont::Normal, ui::colors::kSlate500}, this, ui::form::Fit::Wrap);
  text->setObjectName("message");
  text->setAlignment(Qt::AlignCenter);
  text->setMaximumWidth(520);
  col->addWidget(text, 0, Qt::AlignHCenter);
  col->addSpacing(8);
  update_ = greenButton(QStringLiteral("⤓  อัปเดตทันที"), this);
  update_->setObjectName("update_now");
  update_->setMinimumSize(minButton);
  col->addWidget(update_, 0, Qt::AlignHCenter);
  connect(update_, &QPushButton::clicked, this,
          [this, updateUrl] { lastOpened_ = openUpdateUrl(updateUrl) ? updateUrl.trimmed() : QString(); });
  if (!forced) {
    later_ = new QPushButton(QStringLiteral("ไว้ทีหลัง"), this);
    later_->setObjectName("later");
    later_->setFlat(true);
    later_->setCursor(Qt::PointingHandCursor);
    later_->setStyleSheet(QStringLiteral("QPushButton{color:%1;font-weight:700;border:none;padding:8px;}")
                              .arg(ui::css(ui::colors::kSlate500)));
    col->addWidget(later_, 0, Qt::AlignHCenter);
    connect(later_, &QPushButton::clicked, this, [onLater] {
      if (onLater) onLater();
    });
  }
  col->addStretch(1);
}

}  // namespace qv
