/*
 * Replaces the combo box's own pop-up with a card in a modal. A press reaches showPopup(), which
 * starts the coroutine pick(): it copies the items into a list of choices, shows a ChoiceCard and
 * waits. The clicked row finishes the card with its combo index, and pick() then sets the index
 * and emits the toolkit's signals. open_ covers the whole run of pick(), while card_ points to the
 * card only once it has been built. The picker may be destroyed during the wait, so pick() checks
 * for that before it touches a member again.
 */
#include "ui/widgets/choice_picker.h"

#include <QChildEvent>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QStandardItemModel>
#include <QTimer>
#include <QVBoxLayout>

#include "core/start_detached.h"
#include "ui/app_icons.h"
#include "ui/responsive_modal.h"
#include "ui/theme_tokens.h"
#include "ui/colour_scale.h"
#include "ui/widgets/form_kit.h"

namespace qv::ui {

namespace {

// Serves as the text colour of ordinary rows and as the ground of the ticked one, where the text
// turns white.
constexpr QRgb kChoiceInk = colors::kSlate900;

// A copy of one combo entry. The index is its position in the combo box, not among the rows that a
// search leaves visible, so it stays valid as the answer while the list is filtered.
struct Choice {
  int index;
  QString text;
  bool enabled;
};

// The card: title, search (for long lists), the entries in a scroll of
// their own, and the current entry ticked. Its height keeps within the
// window it lies on, however long the list.
class ChoiceCard : public QWidget {
 public:
  // Builds the rows once; a search later only hides and shows them. A current of -1 matches no
  // row, so nothing is ticked and current_ stays null.
  ChoiceCard(const QString& title, const QList<Choice>& choices, int current) {
    setObjectName(QStringLiteral("choice_picker"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#choice_picker{background:white;border:1px solid %1;border-radius:20px;}")
                      .arg(css(ui::scale::kSlate200)));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(18, 16, 18, 16);
    col->setSpacing(10);
    const form::Header head =
        form::header(this, form::glyphMark(Glyph::Checklist, kChoiceInk, colors::kSlate100, 36, 10, 18), title, {}, {},
                     QStringLiteral("choice_close"));
    connect(head.close, &QPushButton::clicked, this, [this] { ResponsiveModal::finish(this); });
    col->addLayout(head.layout);
    // Ten entries get no search field and eleven do. Without one search_ stays null, which pick()
    // tests when it places the focus.
    if (choices.size() > ChoicePicker::kSearchAbove) {
      search_ = form::lineField(QStringLiteral("ค้นหา..."), {}, QStringLiteral("🔍"), {}, this);
      search_->setObjectName(QStringLiteral("choice_search"));
      search_->setClearButtonEnabled(true);
      connect(search_, &QLineEdit::textChanged, this, [this](const QString& t) { filter(t); });
      // Enter takes the first row that is neither filtered out nor disabled; with nothing typed
      // that is the first enabled entry of the list, not the ticked one. If no row qualifies,
      // nothing happens.
      connect(search_, &QLineEdit::returnPressed, this, [this] {
        for (QPushButton* row : rows_)
          if (!row->isHidden() && row->isEnabled()) return row->click();
      });
      col->addWidget(search_);
    }
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("choice_scroll"));
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    // Rows wider than the card are cut instead of scrolled sideways, so each row also carries its
    // full text as a tooltip.
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setStyleSheet(
        QStringLiteral("QScrollBar:vertical{width:6px;background:transparent;margin:0;}"
                       "QScrollBar::handle:vertical{background:%1;border-radius:3px;min-height:32px;}"
                       "QScrollBar::add-line,QScrollBar::sub-line{height:0;}"
                       "QScrollBar::add-page,QScrollBar::sub-page{background:transparent;}")
            .arg(css(ui::scale::kSlate300)));
    auto* list = new QWidget;
    list->setObjectName(QStringLiteral("choice_list"));
    list->setStyleSheet(QStringLiteral("#choice_list{background:white;}"));
    auto* rowsCol = new QVBoxLayout(list);
    rowsCol->setContentsMargins(0, 0, 4, 0);
    rowsCol->setSpacing(4);
    for (const Choice& c : choices) {
      const bool on = c.index == current;
      auto* row = new QPushButton(list);
      row->setObjectName(QStringLiteral("choice_row"));
      row->setProperty("choiceIndex", c.index);
      row->setText(c.text);
      row->setToolTip(c.text);
      row->setEnabled(c.enabled);
      row->setCursor(c.enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
      row->setMinimumHeight(44);
      row->setFont(appFont(15, on ? QFont::Bold : QFont::Normal, QStringLiteral("Kanit")));
      if (on) row->setIcon(glyphIcon(Glyph::Check, QColor(Qt::white)));
      // The ticked row has no hover or disabled rule, so it keeps its dark ground in every state.
      row->setStyleSheet(
          on ? QStringLiteral("QPushButton{background:%1;color:white;border:none;border-radius:12px;text-align:left;"
                              "padding:0 14px;}")
                   .arg(css(kChoiceInk))
             : QStringLiteral("QPushButton{background:white;color:%1;border:1px solid %2;border-radius:12px;"
                              "text-align:left;padding:0 14px;}QPushButton:hover{background:%3;}"
                              "QPushButton:disabled{color:%4;background:%5;}")
                   .arg(css(kChoiceInk), css(ui::scale::kSlate200), css(ui::scale::kSlate50), css(ui::scale::kSlate400),
                        css(ui::scale::kSlate50)));
      // The index is captured by value because c refers into the caller's list, which need not
      // outlive the constructor.
      connect(row, &QPushButton::clicked, this, [this, i = c.index] { ResponsiveModal::finish(this, i); });
      rowsCol->addWidget(row);
      rows_ << row;
      if (on) current_ = row;
    }
    empty_ = form::label(QStringLiteral("ไม่พบรายการที่ค้นหา"), {14, QFont::Normal, colors::kSlate500}, list);
    empty_->setObjectName(QStringLiteral("choice_empty"));
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setMinimumHeight(44);
    empty_->hide();
    rowsCol->addWidget(empty_);
    // Keeps the rows at the top when a search leaves fewer of them than the view can hold.
    rowsCol->addStretch(1);
    scroll_->setWidget(list);
    col->addWidget(scroll_, 1);
  }

  QLineEdit* search() const { return search_; }

 protected:
  void showEvent(QShowEvent* e) override {
    QWidget::showEvent(e);
    // A long list opens at its current entry.
    if (current_) QTimer::singleShot(0, this, [this] { scroll_->ensureWidgetVisible(current_, 0, 8); });
  }

 public:
  QPushButton* currentRow() const { return current_; }

  // As tall as the list needs, up to four fifths of the window it lies on.
  QSize sizeHint() const override {
    const QSize natural = QWidget::sizeHint();
    const int listNeed = scroll_->widget()->sizeHint().height();
    // A scroll area caps its own size hint, so the part of the list it leaves out is added back.
    // With a natural height of 500, a scroll hint of 400 and a list of 900, the card asks for 500
    // + 500 = 1000; in a window 1000 high it gets 800.
    const int extra = listNeed - scroll_->sizeHint().height();
    int h = natural.height() + std::max(0, extra);
    const QWidget* w = window();
    // While the card has no parent it is its own window, and its own height must not limit the
    // hint.
    if (w && w != this) h = std::min(h, int(w->height() * 0.8));
    return {natural.width(), h};
  }

 private:
  // Matches the trimmed text anywhere in a row, ignoring case. Spaces alone count as no search and
  // bring back every row.
  void filter(const QString& typed) {
    const QString needle = typed.trimmed();
    int shown = 0;
    for (QPushButton* row : rows_) {
      const bool match = needle.isEmpty() || row->text().contains(needle, Qt::CaseInsensitive);
      row->setVisible(match);
      if (match) ++shown;
    }
    empty_->setVisible(shown == 0);
  }

  QLineEdit* search_ = nullptr;
  QScrollArea* scroll_;
  QList<QPushButton*> rows_;
  QPushButton* current_ = nullptr;
  QLabel* empty_;
};

}  // namespace

ChoicePicker::ChoicePicker(const QString& pickerTitle, QWidget* parent) : QComboBox(parent), title_(pickerTitle) {
  setCursor(Qt::PointingHandCursor);
}

// Does not call the base class, so the toolkit's list never opens. The open_ test keeps a second
// press from stacking another card on the first.
void ChoicePicker::showPopup() {
  if (open_) return;
  startDetached(pick());
}

// Finishes the card without an index, which pick() reads as no choice and leaves the current entry
// as it was.
void ChoicePicker::hidePopup() {
  if (card_) ResponsiveModal::finish(card_);
}

void ChoicePicker::childEvent(QChildEvent* e) {
  // The text field of an editable field is a child made while it is built
  // (not yet a QLineEdit to a cast): every child is watched, and only the
  // field's text counts.
  if (e->type() == QEvent::ChildAdded && e->child()->isWidgetType()) e->child()->installEventFilter(this);
  QComboBox::childEvent(e);
}

bool ChoicePicker::eventFilter(QObject* watched, QEvent* e) {
  // An editable field opens from its text as well as from its arrow.
  if (watched == lineEdit() && e->type() == QEvent::MouseButtonPress && isEnabled()) {
    // Only the left press is swallowed; other buttons go on to the text field, so its context menu
    // still works.
    if (static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
      showPopup();
      return true;
    }
  }
  return QComboBox::eventFilter(watched, e);
}

QCoro::Task<> ChoicePicker::pick() {
  QPointer<ChoicePicker> self(this);
  // Set before the first suspension, so a press that comes before the card exists is already
  // refused.
  open_ = true;
  QList<Choice> choices;
  // Enabled flags are read from a standard item model only. With another model, or where a cell
  // has no item, the entry counts as enabled.
  const auto* items = qobject_cast<const QStandardItemModel*>(model());
  for (int i = 0; i < count(); ++i) {
    const QStandardItem* item = items ? items->item(i, modelColumn()) : nullptr;
    choices << Choice{i, itemText(i), !item || item->isEnabled()};
  }
  // An editable field may show a typed name without a current entry: the
  // entry of that name is the one ticked.
  int current = currentIndex();
  // Covers a stale index too: if entry 2 is current but the text reads like entry 5, entry 5 is
  // ticked. findText() gives -1 for an unknown text, and then no row is.
  if (isEditable() && (current < 0 || itemText(current) != currentText())) current = findText(currentText());
  const QString title = title_.isEmpty() ? QStringLiteral("เลือกรายการ") : title_;
  ResponsiveModalOptions options;
  options.mobileTopRadius = 20;
  auto shown = showResponsiveModalAs<int>(
      this,
      [this, title, choices, current]() -> QWidget* {
        auto* card = new ChoiceCard(title, choices, current);
        card_ = card;
        // A long list starts in its search field, a short one on the ticked row, so the keyboard
        // works at once.
        if (card->search())
          card->search()->setFocus();
        else if (card->currentRow())
          card->currentRow()->setFocus();
        return card;
      },
      520, options);
  const std::optional<int> chosen = co_await std::move(shown);
  // The picker may have been destroyed while the card was open; members are out of reach until
  // this test has passed.
  if (!self) co_return;
  // Both are reset before the signals go out, so a slot of activated() can open the picker again.
  open_ = false;
  card_ = nullptr;
  // The entries may have changed during the wait, so the index is checked against the present
  // count.
  if (!chosen || *chosen < 0 || *chosen >= count()) co_return;
  setCurrentIndex(*chosen);
  // Emitted even when the chosen entry was already current, a case in which setCurrentIndex()
  // reports no change.
  emit activated(*chosen);
  emit textActivated(itemText(*chosen));
}

}  // namespace qv::ui
