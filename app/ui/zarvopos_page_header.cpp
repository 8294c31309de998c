#include "ui/zarvopos_page_header.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "ui/app_icons.h"
#include "ui/elided_label.h"
#include "ui/soft_shadow.h"
#include "ui/theme_tokens.h"

namespace qv::ui {

class ZarvoPosPageHeader::Tile : public QWidget {
 public:
  Tile(const QIcon& icon, ZarvoPosPageHeader* owner) : QWidget(owner), icon_(icon), owner_(owner) {
    setFixedSize(42, 42);
    setCursor(Qt::PointingHandCursor);
    setObjectName(QStringLiteral("page_header_icon"));
  }
  void setDark(bool dark) {
    dark_ = dark;
    setFixedSize(dark ? 42 : 46, dark ? 42 : 46);
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(dark_ ? color(colors::kSlate900) : color(colors::kBrandGreenPale));
    p.drawRoundedRect(QRectF(rect()), 12, 12);
    const double s = dark_ ? 22 : 24;
    const QRectF box((width() - s) / 2, (height() - s) / 2, s, s);
    paintTintedIcon(p, box, icon_, dark_ ? QColor(Qt::white) : color(colors::kBrandGreenDark));
  }
  void mousePressEvent(QMouseEvent* e) override { e->accept(); }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && owner_->onIconTap_)
      owner_->onIconTap_();
  }

 private:
  QIcon icon_;
  ZarvoPosPageHeader* owner_;
  bool dark_ = true;
};

ZarvoPosPageHeader::ZarvoPosPageHeader(const QIcon& icon, const QString& title, const QString& subtitle,
                                       std::function<void()> onIconTap, QWidget* trailing, QWidget* parent)
    : QWidget(parent),
      tile_(new Tile(icon, this)),
      title_(new ElidedLabel(title, this)),
      subtitle_(new ElidedLabel(subtitle, this)),
      onIconTap_(std::move(onIconTap)) {
  setObjectName(QStringLiteral("zarvopos_page_header"));
  setAttribute(Qt::WA_TranslucentBackground);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  title_->setFont(appFont(20, QFont::ExtraBold, QStringLiteral("Kanit")));
  title_->setColor(color(colors::kSlate900));
  subtitle_->setFont(appFont(13));
  subtitle_->setColor(color(colors::kSlate500));
  subtitle_->setVisible(!subtitle.isEmpty());
  trailing_ = trailing;
  relayout();
}

QWidget* ZarvoPosPageHeader::iconTile() const { return tile_; }
QString ZarvoPosPageHeader::title() const { return title_->text(); }

void ZarvoPosPageHeader::setTitle(const QString& title) { title_->setText(title); }

void ZarvoPosPageHeader::setSubtitle(const QString& subtitle) {
  subtitle_->setText(subtitle);
  subtitle_->setVisible(!subtitle.isEmpty() && !subtitleRow_);
}

void ZarvoPosPageHeader::setSubtitleRow(QWidget* row) {
  if (subtitleRow_) subtitleRow_->deleteLater();
  subtitleRow_ = row;
  relayout();
}

void ZarvoPosPageHeader::setTrailing(QWidget* trailing) {
  if (trailing_ && trailing_ != trailing) trailing_->deleteLater();
  trailing_ = trailing;
  relayout();
}

void ZarvoPosPageHeader::setTileStyle(TileStyle style) {
  style_ = style;
  tile_->setDark(style == TileStyle::Dark);
  relayout();
}

void ZarvoPosPageHeader::setOuterMargin(int margin) {
  margin_ = margin;
  relayout();
}

void ZarvoPosPageHeader::relayout() {
  delete layout();
  auto* row = new QHBoxLayout(this);
  const int inner = 14;
  row->setContentsMargins(margin_ + inner, margin_ + 12, margin_ + inner, margin_ + 12);
  row->setSpacing(12);
  row->addWidget(tile_, 0, Qt::AlignVCenter);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  texts->addWidget(title_);
  if (subtitleRow_) {
    subtitle_->hide();
    texts->addWidget(subtitleRow_);
  } else {
    subtitle_->setVisible(!subtitle_->text().isEmpty());
    texts->addWidget(subtitle_);
  }
  row->addLayout(texts, 1);
  if (trailing_) row->addWidget(trailing_, 0, Qt::AlignVCenter);
}

void ZarvoPosPageHeader::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF card = QRectF(rect()).adjusted(margin_, margin_, -margin_, -margin_);
  if (margin_ > 0 || style_ == TileStyle::Dark)
    paintSoftShadow(p, card, 20, SoftShadow{QColor(15, 23, 42, style_ == TileStyle::Dark ? 16 : 10), 8, 0.5, 2});
  else
    paintSoftShadow(p, card.adjusted(2, 0, -2, -3), 20, SoftShadow{QColor(15, 23, 42, 10), 3, 0.5, 2});
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawRoundedRect(card, 20, 20);
}

}  // namespace qv::ui
