/*
 * Shows the POS screen's cart panel in a bottom sheet and keeps it in step with the bill.
 * showMobileCartModal starts runSheet detached; that builds a MobileCartSheet and puts a refresh
 * callback on the screen state for as long as the sheet is open. On refresh the sheet takes the
 * view's panel parameters anew and wraps some of their actions so that the sheet closes before
 * they run.
 */
#include "tables/widgets/mobile_cart_sheet.h"

#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/start_detached.h"
#include "pos/pos_screen.h"
#include "pos/pos_screen_ui.h"
#include "pos/widgets/cart_panel.h"
#include "ui/colour_scale.h"
#include "ui/app_icons.h"
#include "ui/responsive_modal.h"
#include "ui/theme_tokens.h"

namespace qv::tables {

namespace {

// Wait between telling the sheet to close and starting the kitchen print.
constexpr int kPrintAfterCloseMs = 250;

class MobileCartSheet : public QWidget {
 public:
  explicit MobileCartSheet(QPointer<PosScreenState> state) : state_(std::move(state)) {
    setObjectName(QStringLiteral("mobile_cart_sheet"));
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("#mobile_cart_sheet{background:%1;border-top:1px solid %2;"
                                 "border-top-left-radius:18px;border-top-right-radius:18px;}")
                      .arg(ui::css(ui::scale::kSlate50), ui::css(ui::scale::kSlate200)));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 8, 0, 0);
    panel_ = new ui::CartPanel(this);
    panel_->setObjectName(QStringLiteral("mobile_cart_panel"));
    col->addWidget(panel_, 1);
    close_ = new QToolButton(this);
    close_->setObjectName(QStringLiteral("mobile_cart_close"));
    close_->setIcon(ui::glyphIcon(ui::Glyph::Close, QColor::fromRgba(ui::scale::kSlate600)));
    close_->setFixedSize(28, 28);
    close_->setCursor(Qt::PointingHandCursor);
    close_->setStyleSheet(QStringLiteral("QToolButton{background:white;border:1px solid %1;border-radius:14px;}")
                              .arg(ui::css(ui::scale::kSlate200)));
    connect(close_, &QToolButton::clicked, this, [this] { ui::ResponsiveModal::finish(this); });
    refresh();
  }

  // The panel takes the screen's bill column inputs again; the actions that
  // leave the sheet close it first.
  void refresh() {
    // With the state or its view gone, the panel keeps the parameters it last had.
    if (!state_ || !state_->mounted() || !state_->screen() || !state_->screen()->view()) return;
    ui::CartPanel::Params p = state_->screen()->view()->cartPanelParams();
    p.inBottomSheet = true;
    p.bouncedLineIndex = nullptr;
    QPointer<MobileCartSheet> self(this);
    const auto closingFirst = [self](std::function<void()> action) -> std::function<void()> {
      // An empty action stays empty: wrapping it would give the panel a callable that looks like
      // an offered action and does nothing but close the sheet.
      if (!action) return {};
      // The action is held by value and runs even when the sheet is already gone; only the closing
      // depends on the sheet.
      return [self, action] {
        if (self) ui::ResponsiveModal::finish(self);
        action();
      };
    };
    p.onPay = closingFirst(p.onPay);
    p.onParkTableOrder = closingFirst(p.onParkTableOrder);
    p.onAssignToTable = closingFirst(p.onAssignToTable);
    p.onSwitchToWalkIn = closingFirst(p.onSwitchToWalkIn);
    if (const std::function<void()> print = p.onPrintKitchenTicket) {
      p.onPrintKitchenTicket = [self, print] {
        if (self) ui::ResponsiveModal::finish(self);
        // The timer has no context object, so the print still fires after the sheet has been
        // destroyed. Tying it to the sheet would lose the ticket.
        QTimer::singleShot(kPrintAfterCloseMs, print);
      };
    }
    panel_->setParams(std::move(p));
  }

 protected:
  void resizeEvent(QResizeEvent* e) override {
    QWidget::resizeEvent(e);
    // The button is outside the layout and floats over the panel, so it is placed again on each
    // resize: in a sheet 390 wide its left edge is at 390 - 10 - 28 = 352. Raising it keeps the
    // panel from covering it.
    close_->move(width() - 10 - close_->width(), 8);
    close_->raise();
  }

 private:
  QPointer<PosScreenState> state_;
  ui::CartPanel* panel_;
  QToolButton* close_;
};

// Runs the sheet from opening to closing. After the modal has been started, the state is reached
// through the weak guard alone.
QCoro::Task<> runSheet(std::shared_ptr<PosScreenState> s) {
  QPointer<PosScreenState> guard(s.get());
  QWidget* context = s->screen();
  if (!context) co_return;
  // The sheet takes the window's height when it opens.
  const int height = context->window() ? context->window()->height() : context->height();
  ui::ResponsiveModalOptions options;
  options.asDialog = false;
  options.mobileTopRadius = 18;
  options.mobileBackgroundColor = Qt::transparent;
  auto showing = ui::showResponsiveModal(
      context,
      [guard, height]() -> QWidget* {
        auto* w = new MobileCartSheet(guard);
        w->setFixedHeight(height);
        if (guard)
          guard->mobileCartSheetRefresh = [w = QPointer<MobileCartSheet>(w)](const std::function<void()>& change) {
            // The change is applied before the refresh, so the panel is filled from the new state.
            // The sheet is held weakly, so a call after it is destroyed still applies the change
            // and skips the redraw.
            if (change) change();
            if (w) w->refresh();
          };
        return w;
      },
      100000, options);
  // The strong reference is given up before the wait; otherwise an open sheet would keep the state
  // alive after its screen had closed.
  s.reset();
  co_await std::move(showing);
  // Closed by any means: the screen no longer redraws it.
  if (guard) guard->mobileCartSheetRefresh = nullptr;
}

}  // namespace

void showMobileCartModal(std::shared_ptr<PosScreenState> s) {
  // A null or unmounted state opens nothing.
  if (!s || !s->mounted()) return;
  startDetached(runSheet(std::move(s)));
}

}  // namespace qv::tables
