// A drop-down field whose list is the kit's picker instead of the
// toolkit's pop-up: a card over the window (a dialog on wide windows, a
// bottom sheet on narrow ones) that never runs past the window, with a
// search field once the list is longer than ten entries. A press anywhere
// on the field opens it, the text of an editable field included. It is a
// QComboBox otherwise: its items, current index and activated() signal are
// the toolkit's, so callers fill and read it as one.
#pragma once

#include <QComboBox>
#include <QPointer>

#include <qcoro/qcorotask.h>

namespace qv::ui {

class ChoicePicker : public QComboBox {
  Q_OBJECT
 public:
  // Lists of more entries than this can be searched.
  static constexpr int kSearchAbove = 10;

  explicit ChoicePicker(const QString& pickerTitle = {}, QWidget* parent = nullptr);

  // The title the picker's card shows.
  void setPickerTitle(const QString& title) { title_ = title; }
  QString pickerTitle() const { return title_; }
  // The card while it is open; null otherwise.
  QWidget* pickerCard() const { return card_; }

  void showPopup() override;
  void hidePopup() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;
  void childEvent(QChildEvent* e) override;

 private:
  QCoro::Task<> pick();

  QString title_;
  bool open_ = false;
  QPointer<QWidget> card_;
};

}  // namespace qv::ui
