// One draft's card in the goods-in and adjustment lists: the position or
// picture, the name over the code line (with the type tag of an adjustment),
// the quantity tag and, in the review list, the delete button. The texts and
// the rounded ground are drawn once into a kept picture and copied on later
// repaints: a dialog closing over the list repaints every card whole, and a
// copy costs far less than shaping their Thai texts and style-sheet grounds.
#pragma once

#include <QColor>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

namespace qv::stock {

class DraftCardView : public QWidget {
  Q_OBJECT
 public:
  explicit DraftCardView(QWidget* parent = nullptr);

  // The widget at the left (a picture) or none: then the position is shown.
  void setLead(QWidget* lead);
  // The button at the right (the review list's delete) or none.
  void setTrailing(QWidget* trailing);
  // The position as "N"; a negative one shows none.
  void setPosition(int position);
  // The name, the code line and the type tag after it (empty: none).
  void setTexts(const QString& name, const QString& code, const QString& tag = {}, QColor tagInk = {});
  void setQuantity(const QString& text, QRgb ink, QRgb ground);

  QString positionText() const { return position_; }
  QString nameText() const { return name_; }
  QString codeText() const { return code_; }
  QString tagText() const { return tag_; }
  QString quantityText() const { return qty_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void changeEvent(QEvent*) override;

 private:
  struct Fonts;
  Fonts fonts() const;
  int leadWidth() const;
  int contentHeight() const;
  // w in slot, the one there before deleted.
  void adopt(QPointer<QWidget>& slot, QWidget* w);
  void place();
  void paintCard(QPainter& p) const;
  void restale();

  QPointer<QWidget> lead_;
  QPointer<QWidget> trailing_;
  QString position_;
  QString name_;
  QString code_;
  QString tag_;
  QColor tagInk_;
  QString qty_;
  QRgb qtyInk_ = 0;
  QRgb qtyGround_ = 0;
  QPixmap cache_;
  bool stale_ = true;
};

}  // namespace qv::stock
