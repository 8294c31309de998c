#include "ui/layout.h"

namespace qv::ui {

LayoutItem LayoutItem::stretch(int factor) {
  LayoutItem i;
  i.stretch_ = factor;
  return i;
}

LayoutItem LayoutItem::space(int px) {
  LayoutItem i;
  i.space_ = px;
  return i;
}

void LayoutItem::addTo(QBoxLayout* box) const {
  if (widget_)
    box->addWidget(widget_, stretch_, alignment_);
  else if (layout_)
    box->addLayout(layout_, stretch_);
  else if (space_ >= 0)
    box->addSpacing(space_);
  else
    box->addStretch(stretch_);
}

namespace {

template <typename Box>
Box* fillLayoutBox(Box* box, std::initializer_list<LayoutItem> items, int spacing, QMargins margins) {
  box->setContentsMargins(margins);
  if (spacing >= 0) box->setSpacing(spacing);
  for (const LayoutItem& i : items) i.addTo(box);
  return box;
}

}  // namespace

QVBoxLayout* column(std::initializer_list<LayoutItem> items, int spacing, QMargins margins) {
  return fillLayoutBox(new QVBoxLayout, items, spacing, margins);
}

QHBoxLayout* row(std::initializer_list<LayoutItem> items, int spacing, QMargins margins) {
  return fillLayoutBox(new QHBoxLayout, items, spacing, margins);
}

}  // namespace qv::ui
