// A layout that places its items left to right and starts a new row when the
// next one does not fit, so a row of chips wraps instead of pushing what sits
// beside it. An item wider than the whole row gets the row's width, and an
// item with a height for its width (text that wraps) gets that height. The
// layout's own height follows from the width it is given (height-for-width).
#pragma once

#include <QLayout>
#include <QList>

namespace qv::ui {

class FlowLayout : public QLayout {
 public:
  explicit FlowLayout(QWidget* parent = nullptr, int hSpacing = 4, int vSpacing = 4);
  ~FlowLayout() override;

  void addItem(QLayoutItem* item) override;
  int count() const override;
  QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;
  // Puts a widget at the index (the end for an index out of range).
  void insertWidget(int index, QWidget* widget);

  Qt::Orientations expandingDirections() const override { return {}; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize minimumSize() const override;
  QSize sizeHint() const override;
  void setGeometry(const QRect& rect) override;

 private:
  int place(const QRect& rect, bool apply) const;
  QList<QLayoutItem*> items_;
  int hSpacing_;
  int vSpacing_;
};

}  // namespace qv::ui
