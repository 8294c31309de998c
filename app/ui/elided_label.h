// One line of plain text, cut with an ellipsis when it does not fit.
#pragma once

#include <QWidget>

namespace qv::ui {

class ElidedLabel : public QWidget {
 public:
  explicit ElidedLabel(const QString& text = {}, QWidget* parent = nullptr);
  void setText(const QString& text);
  QString text() const { return text_; }
  void setColor(const QColor& color);
  void setAlignment(Qt::Alignment a) {
    align_ = a;
    update();
  }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void changeEvent(QEvent* e) override;

 private:
  QString text_;
  QColor color_;
  Qt::Alignment align_ = Qt::AlignLeft | Qt::AlignVCenter;
};

}  // namespace qv::ui
