// The kit's notice: what a list, page or tab shows in place of its content
// when there is nothing to show yet ("nothing here", often with a button
// that adds the first) or when its content could not be loaded (the reason
// and a way to try again). A column, centred: a mark, a title, a message
// and one action, each left out when not given. Each folder keeps its texts
// and passes its look.
//
//   notice(description, look)          a widget of its own
//   fillNotice(host, description, look) the same pieces in a host the
//                                       caller made (a tap frame, a card)
#pragma once

#include <QMargins>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "ui/widgets/form_kit.h"

class QLabel;
class QPushButton;

namespace qv::ui::form {

struct Notice {
  std::optional<Mark> mark;
  QString title;    // none when empty
  QString message;  // none when empty
  QString action;   // the button's text; no button when empty
  std::function<void()> onAction;
};

// How a notice looks; the defaults are the house look of a page with
// nothing in it. The column's items are spacing apart (the style's
// when -1; markGap below the mark and actionGap above the action when not
// -1), inside padding (the style's margins when unset); centred puts
// stretches above (stretchAbove) and below (stretchBelow) so the notice sits
// in the middle of the height it is given. A title or message that takes
// its natural width is centred in the column; one of the other fits is as
// wide as the column with its text centred in it.
struct NoticeLook {
  TextLook title{17, QFont::Bold, colors::kSlate900};
  TextLook message{13, QFont::Normal, colors::kSlate500};
  Fit titleFit = Fit::Natural;
  Fit messageFit = Fit::Natural;
  int spacing = -1;
  int markGap = -1;
  int actionGap = -1;
  std::optional<QMargins> padding;
  bool centred = true;
  int stretchAbove = 1;
  int stretchBelow = 2;
  ButtonLook actionLook = filled(colors::kSlate900);
  // Names a folder's tests find the pieces by.
  QString titleName = QStringLiteral("notice_title");
  QString messageName = QStringLiteral("notice_message");
  QString actionName = QStringLiteral("notice_action");
};

// The look of a failure: the reason in the error colour, wrapped, and an
// outlined "try again" in ink.
NoticeLook failureLook(QRgb ink = colors::kSlate900);

struct NoticeParts {
  QWidget* mark = nullptr;
  QLabel* title = nullptr;
  QLabel* message = nullptr;
  QPushButton* action = nullptr;
};

// Lays the notice out on host (which has no layout yet). Marks and texts
// let mouse events through, so a tappable host takes a tap anywhere on it.
NoticeParts fillNotice(QWidget* host, const Notice& notice, const NoticeLook& look = {});
// The notice in a plain widget named objectName.
QWidget* notice(const QString& objectName, const Notice& notice, const NoticeLook& look = {},
                QWidget* parent = nullptr);

}  // namespace qv::ui::form
