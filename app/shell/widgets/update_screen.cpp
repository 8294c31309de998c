/*
 * Builds the update notice on the shared notice page and adds its buttons. The forced flag picks
 * the title and decides whether there is a button to postpone. Pressing update opens the address
 * and records the outcome in lastOpened_; pressing later runs the caller's callback.
 */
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
  const NoticePage notice =
      buildNoticePage(this, ui::Glyph::SystemUpdate, kAccentGreen, shell_palette::kPaleGreen,
                      forced ? QStringLiteral("จำเป็นต้องอัปเดตแอป") : QStringLiteral("มีแอปเวอร์ชันใหม่"),
                      QStringLiteral("กรุณาอัปเดตแอปเป็นเวอร์ชันล่าสุด (") + targetVersion +
                          QStringLiteral(") เพื่อใช้งานฟังก์ชันที่ครบถ้วนและราบรื่นยิ่งขึ้น"));
  notice.title->setObjectName("title");
  QVBoxLayout* col = notice.column;
  update_ = greenButton(QStringLiteral("⤓  อัปเดตทันที"), this);
  update_->setObjectName("update_now");
  update_->setMinimumSize(minButton);
  col->addWidget(update_, 0, Qt::AlignHCenter);
  // The address is copied into the slot, so it outlives the constructor's argument. A failed
  // opening clears lastOpened_, so the value of an earlier successful press does not linger.
  connect(update_, &QPushButton::clicked, this,
          [this, updateUrl] { lastOpened_ = openUpdateUrl(updateUrl) ? updateUrl.trimmed() : QString(); });
  // A forced update creates no such button and leaves later_ null, so callers of laterButton()
  // must check it. An empty onLater makes the press do nothing.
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
