// The header card of settings-type screens: a dark icon tile (tap: the
// screen's drawer or back), the title over the subtitle, and an optional
// trailing element. ResponsivePageShell uses the light-tile form.
#pragma once

#include <QIcon>
#include <QPointer>
#include <QWidget>
#include <functional>

namespace qv::ui {

class ElidedLabel;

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
  // The page shell's form: light tile, no outer margin, a fainter shadow.
  void setTileStyle(TileStyle style);
  void setOuterMargin(int margin);

  QWidget* iconTile() const;
  QString title() const;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  void relayout();
  class Tile;
  Tile* tile_;
  ElidedLabel* title_;
  ElidedLabel* subtitle_;
  QPointer<QWidget> subtitleRow_;
  QPointer<QWidget> trailing_;
  std::function<void()> onIconTap_;
  TileStyle style_ = TileStyle::Dark;
  int margin_ = 16;
};

}  // namespace qv::ui
