// The table picker and the table QR dialog on the POS screen against the
// local server and the fake printer: the picker follows the screen's data
// while it is open, a drag keeps its moves against new snapshots and its
// order is what /pos/init serves next; in the rotating mode new tickets are
// made and every printed slip's QR, read back with zbarimg, places an order
// on its table through the ordering page; the static mode prints the fixed
// link.
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QLabel>
#include <QTest>

#include "core/natural_sort_helper.h"
#include "tables/table_order_rules.h"
#include "ui/reorder_drag_controller.h"
#include "ui/reorder_ui_widgets.h"
#include "tables/table_flow_parts.h"
#include "tables/widgets/table_qr_modal.h"
#include "tables/widgets/table_selector_modal.h"
#include "tables/widgets/tables_dialog_widgets.h"
#include "support/screen_geometry.h"
#include "tables_server_fixture.h"
#include "ui/app_toast.h"
#include "ui/responsive_modal.h"

using qv::tables::TableCard;
using qv::tables::TableQrModal;
using qv::tables::TableQrModalState;
using qv::tables::TableSelectorGridContent;
using qv::tables::TableSelectorModal;
using qvtest::LocalServer;
using namespace tablestest;

namespace {

class PickerOnServer : public TablesOnServer {
 protected:
  // The cases read the tables' order, zones and free cards as seeded, and a
  // drag changes that order on the server and the QR cases its QR mode.
  PickerOnServer() { resetServerData = true; }
  // Opens the real picker with the table button's request.
  void openPicker() {
    picked.reset();
    done = false;
    // The coroutine takes what it needs as parameters: the lambda is gone
    // before the picker closes.
    auto run = [](PickerOnServer* self, QWidget* screen, qv::tables::TablePickerRequest request) -> QCoro::Task<> {
      auto showing = TableSelectorModal::show(screen, request);
      self->picked = co_await std::move(showing);
      self->done = true;
    };
    qv::startDetached(run(this, f->screen, qv::tables::flow::pickerRequest(state, {}, {}, true)));
    ASSERT_TRUE(advanceUntil([&] { return grid() != nullptr; }));
  }
  TableSelectorGridContent* grid() const {
    for (auto* g : f->screen->window()->findChildren<TableSelectorGridContent*>())
      if (g->isVisible()) return g;
    return nullptr;
  }
  TableCard* card(const QString& label) const {
    return grid() ? grid()->cardFor(table(label).value("id").toString()) : nullptr;
  }
  QStringList shownLabels() const {
    QStringList out;
    for (TableCard* c : grid()->shownCards()) out << c->labelText();
    return out;
  }
  QPoint centreOf(TableCard* c) const {
    return c->mapTo(grid()->findChild<QWidget*>("table_selector_canvas"), c->rect().center());
  }
  QWidget* canvas() const { return grid()->findChild<QWidget*>("table_selector_canvas"); }
  QStringList servedLabels() {
    const auto r =
        server->get("/api/pos/init", server->login(LocalServer::ownerEmail(), server->passwords().owner), brand);
    QStringList out;
    for (const QJsonValue& v : r.json.value("tables").toArray()) out << v.toObject().value("label").toString();
    return out;
  }
  // Decodes the QR codes of a picture with zbarimg.
  static QStringList qrTexts(const QString& png) {
    QProcess p;
    p.start(QStringLiteral("zbarimg"), {QStringLiteral("--quiet"), QStringLiteral("--raw"), png});
    if (!p.waitForFinished(30000)) return {};
    return QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  }
  template <typename T>
  T* shown(const QString& name) const {
    for (T* w : f->screen->window()->findChildren<T*>(name))
      if (w->isVisible()) return w;
    return nullptr;
  }
  void click(const QString& name) {
    QPushButton* b = nullptr;
    ASSERT_TRUE(advanceUntil([&] { return (b = shown<QPushButton>(name)) != nullptr; })) << name.toStdString();
    QTest::mouseClick(b, Qt::LeftButton);
    qvtest::processEvents();
  }

  std::optional<qv::tables::TablePick> picked;
  bool done = false;
};

TEST_F(PickerOnServer, ACustomerOrderMarksItsCardWhileThePickerIsOpen) {
  refresh();
  openPicker();
  ASSERT_TRUE(advanceUntil([&] { return card("A3") != nullptr; }))
      << grid()->shownCards().size() << " loading " << grid()->showsLoading() << " empty " << grid()->showsEmpty()
      << " tables " << state->tables.tableList.size();
  TableCard* a3 = card("A3");
  EXPECT_EQ(a3->accessibleName(), qv::tables::kTableFree + " โต๊ะ A3");
  EXPECT_FALSE(a3->dot()->isVisible());
  // Tabs for the two zones with their counts, all first; the zones in the
  // order the store keeps (another case of the suite drags them).
  QStringList tabs;
  for (auto* chip : grid()->shownChips()) tabs << chip->text();
  ASSERT_FALSE(tabs.isEmpty());
  EXPECT_EQ(tabs.takeFirst(), "ทั้งหมด (10)");
  tabs.sort();
  EXPECT_EQ(tabs, (QStringList{"สวนหน้าร้าน (4)", "ในร้าน (6)"}));

  customerOrderOn("A3", 0);
  refresh();
  ASSERT_TRUE(advanceUntil([&] { return card("A3") && card("A3")->params().hasOrder; }));
  EXPECT_EQ(card("A3")->accessibleName(), qv::tables::kTableHasOrder + " โต๊ะ A3");
  EXPECT_TRUE(card("A3")->dot()->isVisible());
  EXPECT_TRUE(card("A3")->dot()->isPulsing());
  advance(400);
  qvtest::grab(f->screen->window(), "table_picker_dialog");

  // A tap opens the table's menu over the picker; its close button leaves
  // the picker open, an option closes both and hands the action back.
  QTest::mouseClick(card("A3"), Qt::LeftButton);
  click("table_action_close");
  ASSERT_TRUE(advanceUntil([&] { return shown<QWidget>("table_action_menu") == nullptr; }));
  EXPECT_FALSE(done);
  EXPECT_TRUE(grid());
  QTest::mouseClick(card("A3"), Qt::LeftButton);
  ASSERT_TRUE(advanceUntil([&] { return shown<QWidget>("table_action_menu") != nullptr; }));
  EXPECT_FALSE(shown<QPushButton>("table_action_open_table"));
  advance(300);
  qvtest::grab(f->screen->window(), "table_action_menu");
  click("table_action_view_order");
  ASSERT_TRUE(advanceUntil([&] { return done; }));
  ASSERT_TRUE(picked);
  EXPECT_EQ(picked->action, "view_order");
  EXPECT_EQ(picked->table.value("label").toString(), "A3");
  EXPECT_FALSE(grid());
}

TEST_F(PickerOnServer, ADraggedOrderSurvivesASnapshotAndIsWhatThePosStartServesNext) {
  refresh();
  openPicker();
  ASSERT_EQ(shownLabels(), (QStringList{"A1", "A2", "A3", "A4", "A5", "A6", "G1", "G2", "G3", "G4"}));
  // Long-press G1, then over A2 (and on, past the 160 ms gap, over A1).
  QTest::mousePress(card("G1"), Qt::LeftButton, {}, card("G1")->rect().center());
  advance(500);
  ASSERT_TRUE(grid()->tableDrag()->isDragging());
  QTest::mouseMove(canvas(), centreOf(card("A2")));
  advance(200);
  QTest::mouseMove(canvas(), centreOf(card("A1")) + QPoint(2, 0));
  advance(200);
  const QStringList moved{"G1", "A1", "A2", "A3", "A4", "A5", "A6", "G2", "G3", "G4"};
  ASSERT_EQ(shownLabels(), moved);
  // The screen publishes fresh data meanwhile: the moves stay.
  refresh();
  EXPECT_EQ(shownLabels(), moved);
  QTest::mouseRelease(canvas(), Qt::LeftButton, {}, centreOf(card("A1")) + QPoint(2, 0));
  // The screen's own list has the order at once; the server a moment later.
  QStringList local;
  for (const QVariantMap& t : NaturalSortHelper::sortTables(state->tables.tableList))
    local << t.value("label").toString();
  EXPECT_EQ(local, moved);
  ASSERT_TRUE(advanceUntil([&] { return servedLabels() == moved; })) << servedLabels().join(",").toStdString();
  EXPECT_EQ(
      localRows("SELECT label FROM tables WHERE brand_id = ? ORDER BY sort_order", {brand}).value(0).value("label"),
      "G1");
  refresh();
  EXPECT_EQ(shownLabels(), moved);
  click("table_selector_close");
  ASSERT_TRUE(advanceUntil([&] { return done; }));
  EXPECT_FALSE(picked);

  // A narrow window gets the bottom sheet, four columns across.
  f->window.resize(700, 1000);
  f->screen->resize(f->window.size());
  advance(200);
  openPicker();
  advance(400);
  EXPECT_FALSE(grid()->params().isDialog);
  qvtest::grab(f->screen->window(), "table_picker_sheet");
  click("table_selector_close");
  ASSERT_TRUE(advanceUntil([&] { return done; }));
}

// The picker open while the window is resized follows it: a dialog on a
// wide window becomes the bottom sheet on a narrow one and a dialog again,
// each time whole inside the window, its close button included.
TEST_F(PickerOnServer, ThePickerFollowsTheWindowWhileOpen) {
  f->window.resize(800, 700);
  f->screen->resize(f->window.size());
  advance(200);
  refresh();
  openPicker();
  advance(400);
  struct Step {
    QSize size;
    bool dialog;
  };
  for (const Step step : {Step{{800, 700}, true}, Step{{480, 800}, false}, Step{{1280, 720}, true}}) {
    SCOPED_TRACE(step.size.width());
    f->window.resize(step.size);
    f->screen->resize(f->window.size());
    advance(300);
    ASSERT_NE(grid(), nullptr);
    EXPECT_EQ(grid()->params().isDialog, step.dialog);
    auto* modal = qv::ui::ResponsiveModal::of(grid());
    ASSERT_NE(modal, nullptr);
    EXPECT_EQ(modal->isDialog(), step.dialog);
    // The dialog as tall as the window leaves it (at most 660), the sheet
    // 78 % of the window.
    const int tall = step.dialog ? std::min(660, step.size.height() - 48) : int(step.size.height() * 0.78);
    EXPECT_EQ(modal->frame()->height(), tall);
    EXPECT_EQ(qvtest::cutWidgets(&f->window, modal).join('\n').toStdString(), "");
    QPushButton* close = shown<QPushButton>("table_selector_close");
    ASSERT_NE(close, nullptr);
    const QRect closeAt(close->mapTo(&f->window, QPoint(0, 0)), close->size());
    EXPECT_TRUE(f->window.rect().contains(closeAt));
    // Every table is still there, in the form's columns.
    EXPECT_EQ(shownLabels().size(), 10);
    qvtest::grab(&f->window, QStringLiteral("table_picker_follows_%1").arg(step.size.width()));
  }
  click("table_selector_close");
  ASSERT_TRUE(advanceUntil([&] { return done; }));
}

class QrOnServer : public PickerOnServer {
 protected:
  void openQr(const QString& label) {
    qrClosed = false;
    dialogs->answers.pickTable = [this, label](const qv::TableSelectorData&) {
      return qv::tables::TablePick{table(label), QStringLiteral("show_qr")};
    };
    // The real dialog behind the seam.
    qv::tables::dialogs().showTableQr = qv::tables::realDialogs().showTableQr;
    qv::startDetached(qv::tables::TableActionsFlow::openTableSelector(state));
    ASSERT_TRUE(advanceUntil([&] { return qr() != nullptr; }));
  }
  TableQrModal* qr() const { return shown<TableQrModal>("table_qr"); }
  // The store's mode on the server, and the screen's store record read again.
  void setMode(const QString& mode) {
    ASSERT_TRUE(server->setBrandConfig({"table_qr_mode=" + mode}));
    qvtest::await(state->fetchBrandSettings(), 60000);
    refresh();
  }
  // The links printed since job `from`, one per slip, read back from the pictures.
  QStringList printedLinks(int from, int count) {
    QStringList out;
    for (int j = from + 1; j <= from + count; ++j) out << qrTexts(printer.path(j, ".png"));
    return out;
  }
  bool qrClosed = false;
};

TEST_F(QrOnServer, RotatingTicketsArePrintedAndEachSlipOrdersOnItsTable) {
  if (QStandardPaths::findExecutable("zbarimg").isEmpty()) GTEST_SKIP() << "zbarimg is not installed";
  setMode("rotating");
  const QString a5 = table("A5").value("id").toString();
  openQr("A5");
  EXPECT_EQ(qr()->state().activeTokens.size(), 1);
  advance(300);
  qvtest::grab(f->screen->window(), "table_qr_main_view_rotating");
  click("table_qr_print_many");
  ASSERT_TRUE(qr()->state().multiViewShown());
  click("table_qr_quick_3");
  EXPECT_EQ(qr()->state().ticketCount, 3);
  click("table_qr_generate");
  ASSERT_TRUE(advanceUntil([&] { return qr()->state().activeTokens.size() == 4 && !qr()->state().isGenerating; }));
  QPushButton* all = shown<QPushButton>("table_qr_print_all");
  ASSERT_TRUE(all);
  EXPECT_EQ(all->text(), TableQrModalState::printAllText(4));
  advance(300);
  qvtest::grab(f->screen->window(), "table_qr_multi_view");
  const int before = printer.jobCount();
  QTest::mouseClick(all, Qt::LeftButton);
  ASSERT_TRUE(advanceUntil([&] { return printer.jobCount() >= before + 4; }, 120'000))
      << printer.output().toStdString();
  // The slips are 250 ms apart, and so is the print's end after the last:
  // the print line is free again for the next case.
  advance(2000);
  const QStringList links = printedLinks(before, 4);
  ASSERT_EQ(links.size(), 4) << links.join(" | ").toStdString();
  const QStringList tokens = qr()->state().activeTokens;
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(links[i], qr()->state().orderUrl(tokens[i]));
    EXPECT_TRUE(links[i].contains("/table/" + a5)) << links[i].toStdString();
    const auto r = server->post(
        "/customer/orders",
        QJsonObject{{"link", links[i]}, {"items", QJsonArray{QJsonObject{{"product_id", pid(0)}, {"quantity", 1}}}}});
    ASSERT_EQ(r.status, 201) << r.body.toStdString();
    EXPECT_EQ(r.json.value("order").toObject().value("table_id").toString(), a5);
  }
  // No slip carries the signed-in user's token.
  const QString bearer = qvtest::await(qv::StorageService::getToken()).value_or(QString());
  ASSERT_FALSE(bearer.isEmpty());
  for (const QString& l : links) EXPECT_FALSE(l.contains(bearer));
  click("table_qr_close");
}

TEST_F(QrOnServer, TheStaticModePrintsTheFixedLinkOfTheTable) {
  if (QStandardPaths::findExecutable("zbarimg").isEmpty()) GTEST_SKIP() << "zbarimg is not installed";
  setMode("static");
  const QString g2 = table("G2").value("id").toString();
  openQr("G2");
  EXPECT_FALSE(shown<QPushButton>("table_qr_print_many"));
  advance(300);
  qvtest::grab(f->screen->window(), "table_qr_main_view_static");
  const QString fixed = qv::tables::shopWebBase() + "/shop/" + brand + "/table/" + g2;
  EXPECT_EQ(qrTexts([&] {
              const QString path = QDir::temp().filePath("qv_static_qr.png");
              shown<QLabel>("table_qr_picture")->pixmap().save(path);
              return path;
            }()),
            QStringList{fixed});
  const int before = printer.jobCount();
  click("table_qr_print");
  ASSERT_TRUE(advanceUntil([&] { return printer.jobCount() >= before + 1; }, 120'000));
  EXPECT_EQ(printedLinks(before, 1), QStringList{fixed});
  const auto r = server->post(
      "/customer/orders",
      QJsonObject{{"link", fixed}, {"items", QJsonArray{QJsonObject{{"product_id", pid(0)}, {"quantity", 1}}}}});
  EXPECT_EQ(r.status, 201) << r.body.toStdString();
  click("table_qr_close");
}

TEST_F(QrOnServer, AGenerateAnswerAfterTheDialogClosedShowsNothing) {
  setMode("rotating");
  openQr("A4");
  click("table_qr_print_many");
  click("table_qr_generate");
  // Closed while the request is on its way.
  click("table_qr_close");
  ASSERT_TRUE(advanceUntil([&] { return qr() == nullptr; }));
  advance(2000);
  EXPECT_EQ(AppToast::current(), nullptr);
}

}  // namespace
