// The tile canvas on real widgets: a row without an id gets a tile of its
// own where the canvas keeps such rows (the tables), and is never offered to
// the drag. And a drop target's warming on the clock.
#include <gtest/gtest.h>

#include <QPainter>
#include <QScrollArea>
#include <algorithm>

#include "support/fake_time_source.h"
#include "ui/catalogue/drop_target.h"
#include "ui/catalogue/tile_canvas.h"
#include "ui/reorder_drag_controller.h"

using namespace qv::ui::catalogue;

namespace {

class BlankView : public TileView {
 public:
  using TileView::TileView;

 protected:
  void paintTile(QPainter&) override {}
};

// Rows of one line each; every row it is asked about may be dragged.
class RowCanvas : public TileCanvas {
 public:
  RowCanvas(qv::ui::ReorderDragController* drag, QScrollArea* scroll, bool keepUnnamed)
      : TileCanvas(drag, scroll, QStringLiteral("row_tile"), QStringLiteral("row_id")) {
    if (keepUnnamed) keepRowsWithoutId();
  }
  void put(const QList<QVariantMap>& rows, std::vector<int> shown) {
    rows_ = rows;
    ids_.clear();
    for (const QVariantMap& r : rows) ids_ << r.value("id").toString();
    shown_ = std::move(shown);
    show(rows_, ids_, shown_, false, false);
  }
  // The names the tiles draw, in order.
  QStringList drawn() const {
    QStringList out;
    for (QWidget* t : tiles())
      out << static_cast<const TileView*>(static_cast<qv::ui::IosSlideAnimationItem*>(t)->child())
                 ->row()
                 .value("name")
                 .toString();
    out.sort();
    return out;
  }
  mutable QStringList offered;

 protected:
  void reload() override { setRows(rows_, ids_, shown_); }
  Geometry layoutFor(double width) const override {
    Geometry g;
    g.tileWidth = width;
    g.tileHeight = 20;
    g.rowGap = 4;
    return g;
  }
  TileView* makeView(const QVariantMap& row, const QString&) override { return new BlankView(row, true, {}); }
  bool keeps(const TileView& view, const QVariantMap& row) const override { return view.row() == row; }
  bool isSelected(const QString&) const override { return false; }
  bool draggable(const QString& id) const override {
    offered << id;
    return true;
  }
  QString draggedId() const override { return {}; }

 private:
  QList<QVariantMap> rows_;
  QStringList ids_;
  std::vector<int> shown_;
};

QVariantMap row(const QString& id, const QString& name) {
  QVariantMap r{{"name", name}};
  if (!id.isEmpty()) r.insert("id", id);
  return r;
}

}  // namespace

TEST(TileCanvas, ARowWithoutAnIdHasATileOfItsOwnWhereKeptAndIsNeverDragged) {
  const QList<QVariantMap> rows{row("a", "A"), row({}, "X"), row({}, "Y"), row("b", "B")};
  const struct {
    const char* what;
    bool keepUnnamed;
    // Shown first, when not empty; then `shown`.
    std::vector<int> before, shown;
    QStringList drawn, offered;
  } cases[] = {
      {"all shown", true, {}, {0, 1, 2, 3}, {"A", "B", "X", "Y"}, {"a", "b"}},
      {"only the rows without id", true, {}, {1, 2}, {"X", "Y"}},
      {"filtered, then another filter", true, {1, 2}, {2, 0}, {"A", "Y"}, {"a"}},
      {"rows with ids, not kept", false, {}, {0, 3}, {"A", "B"}, {"a", "b"}},
  };
  for (const auto& c : cases) {
    QWidget content;
    content.resize(400, 400);
    auto* scroll = new QScrollArea(&content);
    scroll->resize(400, 400);
    // Shown, so the viewport has its size and every row is in view.
    content.show();
    qv::ui::ReorderDragController drag(&content);
    auto* canvas = new RowCanvas(&drag, scroll, c.keepUnnamed);
    scroll->setWidget(canvas);
    if (!c.before.empty()) canvas->put(rows, c.before);
    canvas->put(rows, c.shown);
    EXPECT_EQ(canvas->drawn(), c.drawn) << c.what;
    EXPECT_EQ(canvas->visibleCount(), int(c.shown.size())) << c.what;
    QStringList offered = canvas->offered;
    offered.sort();
    EXPECT_EQ(offered, c.offered) << c.what;
    EXPECT_EQ(canvas->tileFor(QString()), nullptr) << c.what;
  }
}

namespace {

class Target : public DropTarget {
 public:
  Target() : DropTarget(100, nullptr) {}
  using DropTarget::heat;
  using DropTarget::warmed;
};

}  // namespace

TEST(DropTarget, WarmsOverItsFadeWhileHotAndCoolsBackFromWhereItStood) {
  qvtest::FakeTimeSource clock;
  qvtest::FakeTimeScope scope{clock};
  Target t;
  const QColor cold(200, 40, 0), hot(0, 40, 200);
  EXPECT_EQ(t.warmed(cold, hot), cold);
  EXPECT_TRUE(t.setHot(true));
  EXPECT_FALSE(t.setHot(true));  // already hot: the fade is not restarted
  clock.advance(40);
  const double part = t.heat();
  EXPECT_GT(part, 0.0);
  EXPECT_LT(part, 1.0);
  const QColor between = t.warmed(cold, hot);
  EXPECT_LT(between.red(), cold.red());
  EXPECT_GT(between.blue(), cold.blue());
  clock.advance(200);
  EXPECT_DOUBLE_EQ(t.heat(), 1.0);
  EXPECT_EQ(t.warmed(cold, hot), hot);
  EXPECT_TRUE(t.isHot());
  EXPECT_TRUE(t.setHot(false));
  clock.advance(30);
  EXPECT_GT(t.heat(), 0.0);  // cooling from hot, not dropped to cold
  clock.advance(200);
  EXPECT_DOUBLE_EQ(t.heat(), 0.0);
  EXPECT_FALSE(t.isHot());
}
