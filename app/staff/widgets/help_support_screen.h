// How to reach support (chat and telephone), three common questions and the
// program's version. Read-only; the contact rows open their links.
#pragma once

#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

namespace qv {

// The support contacts (settings QV_SUPPORT_CHAT_ID, QV_SUPPORT_CHAT_LINK,
// QV_SUPPORT_HOTLINE, each with a default).
QString supportChatId();
QString supportChatLink();
QString supportHotline();
// "tel:" and the hotline's digits.
QString hotlineLink();

class HelpSupportScreen : public QWidget {
  Q_OBJECT
 public:
  explicit HelpSupportScreen(QWidget* parent = nullptr);
  // Opens the link when the platform can; otherwise nothing happens.
  static QCoro::Task<> openUrl(QString link);
};

}  // namespace qv
