/*
 * Draws ingredient avatars and builds the cards, page frame and card lists that ingredient screens
 * are assembled from. An avatar settles its content at construction: a cached picture at once, a
 * pending one through an image fetch that repaints it later, or the look of its ingredient group.
 * The page frame keeps body and loading scene in one stacked layout, so showing one hides the
 * other. Set the new body before turning loading off, because a body set while the scene is on
 * screen stays behind it until the next call that ends loading.
 */
#include "ingredients/widgets/ingredient_elements.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "ingredients/ingredient_rules.h"
#include "ingredients/ingredients_palette.h"
#include "ui/app_icons.h"
#include "ui/image_loader.h"
#include "ui/layout.h"
#include "ui/navigator.h"
#include "ui/theme_tokens.h"
#include "ui/widgets/form_kit.h"
#include "ui/widgets/notice_card.h"
#include "ui/widgets/page_frame.h"
#include "ui/zarvopos_loading.h"

namespace qv::ingredients {

namespace pal = ingredients_palette;

namespace {
// The emoji points at a string literal, so a GroupLook can be copied freely without owning
// anything.
struct GroupLook {
  const char* emoji;
  QRgb ink, ground;
};
// Group None leaves the switch and takes the neutral look at the end. Both the painted icon and
// groupEmoji come through here, so they agree on the emoji.
GroupLook lookOf(AvatarGroup g) {
  switch (g) {
    case AvatarGroup::Meat: return {"🍢", ui::scale::kRose600, ingredients_palette::kRosePale};
    case AvatarGroup::Seafood: return {"🐟", ui::scale::kSky600, ui::scale::kSky100};
    case AvatarGroup::Eggs: return {"🥚", ui::colors::kWarning, ui::scale::kAmber100};
    case AvatarGroup::Vegetables: return {"🥬", ui::scale::kEmerald600, ui::scale::kEmerald50};
    case AvatarGroup::Drinks: return {"🥤", ui::scale::kPurple600, ui::scale::kPurple100};
    case AvatarGroup::Seasoning: return {"🍲", ui::scale::kOrange600, ui::scale::kOrange50};
    case AvatarGroup::Packaging: return {"📦", ui::scale::kSlate600, ui::colors::kSlate100};
    case AvatarGroup::Bakery: return {"🍞", ui::scale::kYellow600, ui::scale::kYellow100};
    case AvatarGroup::None: break;
  }
  return {"🍳", ui::colors::kSlate500, ui::scale::kSlate50};
}
}  // namespace

QString IngredientAvatar::groupEmoji(const QVariantMap& ingredient) {
  return QString::fromUtf8(lookOf(avatarGroup(ingredient)).emoji);
}

// Paints a temporary avatar into a pixmap. The grab happens once, so nothing that arrives later
// can change the icon.
QIcon IngredientAvatar::icon(const QVariantMap& ingredient, int size) {
  QVariantMap shown = ingredient;
  // A picture not loaded yet would show its spinner for good: the keyword
  // icon stands in.
  const QString url = avatarPicture(ingredient);
  // Looks up the same size * 2 as the constructor, so a hit here means the avatar below has its
  // picture immediately. The key is removed from a copy; the caller's map stays as it was.
  if (!url.isEmpty() && ui::ImageLoader::cached(url, size * 2).isNull()) shown.remove("image_url");
  IngredientAvatar avatar(shown, size, false);
  return QIcon(avatar.grab());
}

IngredientAvatar::IngredientAvatar(const QVariantMap& ingredient, int size, bool isAlert, Badge badge, QWidget* parent)
    : QWidget(parent), ingredient_(ingredient), size_(size), alert_(isAlert), badge_(badge) {
  setObjectName("ingredient_avatar");
  // Leaves 2 pixels on each side of the box: size 40 gives a 44 pixel widget with the box from 2
  // to 42.
  setFixedSize(size + 4, size + 4);
  const QString url = avatarPicture(ingredient);
  if (!url.isEmpty()) {
    picture_ = ui::ImageLoader::cached(url, size * 2);
    if (picture_.isNull()) {
      loading_ = true;
      QPointer<IngredientAvatar> self(this);
      // The reply may come after the avatar is gone, hence the guarded pointer. Should the image
      // be null, loading_ is cleared all the same and the next paint falls back to the group's
      // emoji.
      ui::ImageLoader::fetch(url, size * 2, ui::ImageLoader::kDefaultTimeoutMs, this, [self](const QImage& img) {
        if (!self) return;
        self->loading_ = false;
        self->picture_ = img;
        self->update();
      });
    }
  }
}

void IngredientAvatar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box(2, 2, size_, size_);
  const double r = 0.26 * size_;
  if (!picture_.isNull() || loading_) {
    p.setPen(QPen(QColor::fromRgba(alert_ ? ui::scale::kRed300 : ui::scale::kSlate200), 1.5));
    p.setBrush(QColor::fromRgba(ui::colors::kSlate100));
    p.drawRoundedRect(box, r, r);
    if (!picture_.isNull()) {
      QPainterPath clip;
      // The clip is inset by the border's 1.5 pixels, with the radius reduced to match, so the
      // picture doesn't cover the outline.
      clip.addRoundedRect(box.adjusted(1.5, 1.5, -1.5, -1.5), r - 1.5, r - 1.5);
      p.setClipPath(clip);
      // Fills the box without distortion and lets the clip cut the excess. For size 40, an 80 x 40
      // picture keeps its size and is drawn from x = 22 - 40 = -18, showing its middle.
      const QImage scaled =
          picture_.scaled(box.size().toSize(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
      p.drawImage(QPointF(box.center().x() - scaled.width() / 2.0, box.center().y() - scaled.height() / 2.0), scaled);
      // The dots below reach outside the box and would be cut off if the clip stayed on.
      p.setClipping(false);
    } else {
      p.setPen(QPen(QColor::fromRgba(ui::scale::kSlate400), 1.5));
      const double s = 0.35 * size_;
      // Qt counts arc angles in sixteenths of a degree, so this is a still three-quarter ring.
      p.drawArc(QRectF(box.center().x() - s / 2, box.center().y() - s / 2, s, s), 0, 270 * 16);
    }
  } else {
    const GroupLook look = lookOf(avatarGroup(ingredient_));
    p.setPen(alert_ ? QPen(QColor::fromRgba(ui::scale::kRed300), 1.2) : Qt::NoPen);
    p.setBrush(QColor::fromRgba(alert_ ? ui::scale::kRed50 : look.ground));
    p.drawRoundedRect(box, r, r);
    const double icon = 0.52 * size_;
    if (alert_) {
      ui::paintGlyph(p, QRectF(box.center().x() - icon / 2, box.center().y() - icon / 2, icon, icon),
                     ui::Glyph::Exclamation, QColor::fromRgba(ui::colors::kError));
    } else {
      QFont f = font();
      // Size 40 gives int(20.8) = 20 pixels. The floor of 8 keeps tiny avatars legible and the
      // pixel size above zero, as QFont requires.
      f.setPixelSize(qMax(8, int(icon)));
      p.setFont(f);
      // The box was drawn with no pen, and QPainter draws no text without one.
      p.setPen(QColor::fromRgba(look.ink));
      p.drawText(box, Qt::AlignCenter, QString::fromUtf8(look.emoji));
    }
  }
  // A badge takes precedence over the alert dot; an avatar with both still shows the alert through
  // its red outline.
  if (badge_ != Badge::None) {
    const QRectF dot(size_ - 12 + 4, size_ - 12 + 4, 14, 14);
    p.setPen(QPen(Qt::white, 2));
    p.setBrush(QColor::fromRgba(badge_ == Badge::In ? ui::colors::kSuccess : ui::colors::kError));
    p.drawEllipse(dot);
    p.setPen(QPen(Qt::white, 1.4));
    const QPointF c = dot.center();
    if (badge_ == Badge::In)
      p.drawLine(c + QPointF(3, -3), c + QPointF(-3, 3));
    else
      p.drawLine(c + QPointF(-3, 3), c + QPointF(3, -3));
  } else if (alert_) {
    p.setPen(QPen(Qt::white, 2));
    p.setBrush(QColor::fromRgba(ui::scale::kRed500));
    p.drawEllipse(QRectF(size_ - 12 + 4, 0, 12, 12));
  }
}

// The card keeps no pointer to its parts; the message label can be found by its object name.
EmptyCard::EmptyCard(const QString& emoji, const QString& message, QWidget* parent) : QWidget(parent) {
  setObjectName("empty_card");
  ui::form::setPanelLook(this, ui::scale::kWhite, 0, 22);
  ui::form::Mark icon = ui::form::emojiMark(emoji, 0, 0, 0, 42);
  ui::form::NoticeLook look;
  look.message = {14, QFont::Normal, ui::scale::kStone500};
  look.messageFit = ui::form::Fit::Wrap;
  look.messageName = QStringLiteral("empty_message");
  look.spacing = 0;
  look.markGap = 10;
  look.padding = QMargins(16, 48, 16, 48);
  look.centred = false;
  ui::form::fillNotice(this, {icon, {}, message, {}, {}}, look);
}

MessageCard::MessageCard(const QString& message, std::function<void()> onRetry, QWidget* parent) : QWidget(parent) {
  setObjectName("message_card");
  ui::form::setPanelLook(this, ui::scale::kRed50, 0, 18);
  auto* text = ui::form::label(message, {14, QFont::Normal, ui::colors::kError}, this, ui::form::Fit::Wrap);
  text->setObjectName("message_text");
  text->setAlignment(Qt::AlignCenter);
  auto* retry = new QPushButton(kRetry, this);
  retry->setObjectName("message_retry");
  retry->setFlat(true);
  retry->setCursor(Qt::PointingHandCursor);
  retry->setStyleSheet(QStringLiteral("QPushButton{color:%1;font-weight:bold;border:none;padding:6px;}")
                           .arg(ui::css(ui::colors::kError)));
  // The callback is copied into the connection, which ends with the card. The button is shown even
  // without a callback, and the check matters because calling an empty std::function throws.
  QObject::connect(retry, &QPushButton::clicked, this, [onRetry] {
    if (onRetry) onRetry();
  });
  setLayout(ui::column({text, ui::item(retry, 0, Qt::AlignHCenter)}, 8, QMargins(20, 20, 20, 20)));
}

// The stack starts empty; setBody and setLoading fill it.
IngredientPageShell::IngredientPageShell(const QString& title, const QString& subtitle, QWidget* actions,
                                         std::function<void()> onBack, QWidget* parent)
    : QWidget(parent) {
  setObjectName("ingredient_page");
  QVBoxLayout* col = ui::form::pageColumn(this, {pal::kPage, QMargins(16, 12, 16, 0), 0, kWideShare, true});
  // The layout's own widget is the centred column, so header and body holder are created as its
  // children.
  QWidget* column = col->parentWidget();
  QWidget* header = ui::form::panel("ingredient_header", ui::scale::kWhite, 0, 20, column);
  auto* back = new QPushButton(header);
  back->setObjectName("page_back");
  back->setFixedSize(40, 40);
  back->setIcon(ui::glyphIcon(ui::Glyph::Back, Qt::white));
  back->setCursor(Qt::PointingHandCursor);
  back->setStyleSheet(
      QStringLiteral("QPushButton{background:%1;border:none;border-radius:13px;}").arg(ui::css(ui::scale::kStone800)));
  QObject::connect(back, &QPushButton::clicked, this, [this, onBack] {
    // A given onBack replaces the navigator's pop entirely, so it must leave the page itself if
    // that is wanted.
    if (onBack) {
      onBack();
      return;
    }
    if (Navigator* nav = Navigator::global()) nav->popPageOf(this);
  });
  auto* titleLabel =
      ui::form::label(title, {17, 800, ui::scale::kStone800, QStringLiteral("Kanit")}, header, ui::form::Fit::OneLine);
  titleLabel->setObjectName("page_title");
  auto* sub = ui::form::label(subtitle, {11, QFont::Normal, ui::colors::kSlate500}, header, ui::form::Fit::OneLine);
  QHBoxLayout* row =
      ui::row({back, ui::space(12), ui::item(ui::column({titleLabel, sub}, 1), 1)}, 0, QMargins(14, 12, 14, 12));
  if (actions) {
    row->addSpacing(8);
    row->addWidget(actions);
  }
  header->setLayout(row);
  auto* holder = new QWidget(column);
  stack_ = new QStackedLayout(holder);
  col->addWidget(header, 0);
  col->addSpacing(6);
  col->addWidget(holder, 1);
}

// Needs a new, non-null widget each time, since the previous body is scheduled for deletion. That
// deletion is deferred, so a body can be replaced from a handler running inside it.
void IngredientPageShell::setBody(QWidget* body) {
  if (body_) {
    stack_->removeWidget(body_);
    body_->deleteLater();
  }
  body_ = body;
  stack_->addWidget(body);
  if (!loading_ || !loading_->isVisible()) stack_->setCurrentWidget(body);
}

// The scene is built on the first loading call, with that call's text, and reused afterwards.
// Ending loading with no body set leaves the stack as it is.
void IngredientPageShell::setLoading(bool isLoading, const QString& loadingMessage) {
  if (isLoading) {
    if (!loading_) {
      loading_ = new ui::ZarvoPosLoading(loadingMessage, false);
      loading_->setObjectName("ingredient_loading");
      stack_->addWidget(loading_);
    }
    stack_->setCurrentWidget(loading_);
  } else if (body_) {
    stack_->setCurrentWidget(body_);
  }
}

// The scroll area owns the list, and the list its layout. The caller still has to place the scroll
// area in the parent's layout.
CardList cardList(QWidget* parent, const QString& name, int bottom) {
  auto* scroll = new QScrollArea(parent);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
  auto* list = new QWidget;
  list->setObjectName(name);
  auto* lay = new QVBoxLayout(list);
  lay->setContentsMargins(0, 4, 0, bottom);
  lay->setSpacing(8);
  // The list gets its layout before it is handed over, as QScrollArea expects; otherwise it may
  // not show.
  scroll->setWidget(list);
  return {scroll, list, lay};
}

QList<QWidget*> shownCards(const QWidget* list, const QString& name) {
  QList<QWidget*> out;
  for (QWidget* w : list->findChildren<QWidget*>(name, Qt::FindDirectChildrenOnly))
    if (!w->isHidden()) out << w;
  return out;
}

}  // namespace qv::ingredients
