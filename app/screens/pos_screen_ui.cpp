/*
 * Lays out the page as one centred title label and links the state's rebuildRequested signal to
 * the view's rebuild method. The state's banner handling is here too, where hiding stops the timer
 * before the banner is scheduled for deletion.
 */
#include "screens/pos_screen_ui.h"

#include <QLabel>
#include <QVBoxLayout>

#include "screens/pos_screen.h"
#include "utils/clock.h"

namespace qv {

PosScreenView::PosScreenView(PosScreenState* state, QWidget* parent) : QWidget(parent), state_(state) {
  setObjectName("pos_screen_view");
  auto* lay = new QVBoxLayout(this);
  auto* label = new QLabel(QStringLiteral("คิดเงิน (POS)"), this);
  label->setObjectName("pos_title");
  lay->addWidget(label, 0, Qt::AlignCenter);
  connect(state_, &PosScreenState::rebuildRequested, this, &PosScreenView::rebuild);
}

void PosScreenView::rebuild() {}

void PosScreenState::showPosToast(const QString&, bool, const QString&, const QString&) {}
void PosScreenState::showTopNotification(const QColor&, const QString&, const QString&) {}
void PosScreenState::hideTopNotification() {
  if (topNotificationTimer) topNotificationTimer->stop();
  if (topNotificationEntry) topNotificationEntry->deleteLater();
  // A second hide then finds no entry to delete.
  topNotificationEntry = nullptr;
}

}  // namespace qv
