// The header card of settings-type screens: a dark icon tile (tap: the
// screen's drawer or back), the title over the subtitle, and an optional
// trailing element. ResponsivePageShell uses the light-tile form.
#pragma once

#include <QIcon>
#include <QPointer>
#include <QToolButton>
#include <QWidget>
#include <functional>

namespace qv::ui {

namespace form {
class ElidingLabel;
}

class ZarvoPosPageHeader : public QWidget {
  Q_OBJECT
 public:
  enum class TileStyle { Dark, Light };

  ZarvoPosPageHeader(const QIcon& icon, const QString& title, const QString& subtitle,
                     std::function<void()> onIconTap = {}, QWidget* trailing = nullptr, QWidget* parent = nullptr);

  void setTitle(const QString& title);
  void setSubtitle(const QString& subtitle);
  // Shown in place of the subtitle text when given.
  void setSubtitleRow(QWidget* row);
  void setTrailing(QWidget* trailing);
  void setIconTap(std::function<void()> onIconTap) { onIconTap_ = std::move(onIconTap); }
  // The tile as the page's way out, marked for what it does: on a page that
  // lies above another a back arrow that runs back (none: the page goes),
  // on a root page the drawer's button that runs drawer. Followed as pages
  // come and go.
  void setWayOut(std::function<void()> back, std::function<void()> drawer);
  // What the tile does now (with a way out set).
  enum class Way { Icon, Back, Drawer };
  Way way() const { return way_; }
  // The page shell's form: light tile, no outer margin, a fainter shadow.
  void setTileStyle(TileStyle style);
  // The trailing element lies under the title (the row had no room for both).
  bool trailingBelow() const { return trailingBelow_; }
  void setOuterMargin(int margin);

  QWidget* iconTile() const;
  QString title() const;

 protected:
  void paintEvent(QPaintEvent*) override;
  void showEvent(QShowEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  bool event(QEvent* e) override;

 private:
  void placeTrailing();
  void relayout();
  // Whether title and trailing element fit side by side at this width;
  // when not, the trailing element goes on a line of its own below.
  bool trailingFitsBeside(int width) const;
  bool trailingBelow_ = false;
  void followWay();
  void tapped();
  class Tile;
  Tile* tile_;
  form::ElidingLabel* title_;
  form::ElidingLabel* subtitle_;
  QPointer<QWidget> subtitleRow_;
  QPointer<QWidget> trailing_;
  std::function<void()> onIconTap_;
  bool wayOut_ = false;
  std::function<void()> back_;
  std::function<void()> drawer_;
  Way way_ = Way::Icon;
  TileStyle style_ = TileStyle::Dark;
  int margin_ = 16;
};

// A page's own way-out button where it has no header card: a back arrow
// that runs back (none: the page goes) on a page above another, the
// drawer's button that runs drawer on a root page.
class WayOutButton : public QToolButton {
  Q_OBJECT
 public:
  WayOutButton(std::function<void()> back, std::function<void()> drawer, const QColor& ink, QWidget* parent = nullptr);
  bool goesBack() const { return back_now_; }

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void follow();
  std::function<void()> back_;
  std::function<void()> drawer_;
  QColor ink_;
  bool back_now_ = false;
  bool known_ = false;
};

}  // namespace qv::ui
