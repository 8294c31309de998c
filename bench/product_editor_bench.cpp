// The product editor with a large store, against the local server over
// loopback HTTPS (a timed tool, not part of the tests):
//   build/release/bench/product_editor_bench [openings]     (default 20)
// 5,000 cached products with 3 option groups each in the local mirror, a
// library of 100 groups in the preference, 200 topping groups on the server.
// Prints, each beside its floor measured in the same run:
//   - opening to first paint, the library build included (target <= 100 ms;
//     floor: a bare dialog with the same fields);
//   - hasUnsavedChanges per keystroke, p99 (target <= 1 ms);
//   - a 900 x 900 picture from crop to uploaded (target <= 2 x the floor: the
//     upload alone, a plain HTTPS POST of the JPEG it made).
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>

#include "bench_await.h"
#include "core/start_detached.h"
#include "data/database_helper.h"
#include "data/sqlite_database.h"
#include "menu/add_product_modal.h"
#include "menu/product_editor_api.h"
#include "menu/product_editor_state.h"
#include "session/preference_store.h"
#include "support/local_server.h"
#include "sync_forms.h"
#include "ui/responsive_modal.h"
#include "ui/widgets/image_cropper_helper.h"
#include "bench_fonts.h"

namespace {

// The vector comes by value, so sorting leaves the caller's samples in the order they were taken.
// With an even count this is the upper of the two middle values: 20 samples give index 10, the
// 11th smallest. It needs at least one sample; the callers bring three or more.
double medianMs(std::vector<qint64> ns) {
  std::sort(ns.begin(), ns.end());
  return ns[ns.size() / 2] / 1e6;
}

// A group's id, name and four choices follow from its number alone, so two calls whose ranges
// overlap give identical groups. The mirror, the library preference and the edited product rely on
// this to share groups.
QJsonArray groupsNamed(int first, int count) {
  QJsonArray groups;
  for (int g = first; g < first + count; ++g) {
    QJsonArray choices;
    for (int c = 0; c < 4; ++c) choices.append(QJsonObject{{"name", QStringLiteral("ตัวเลือก %1").arg(c)}, {"price", 0}});
    groups.append(QJsonObject{{"id", QStringLiteral("opt_กลุ่ม %1").arg(g)},
                              {"name", QStringLiteral("กลุ่ม %1").arg(g)},
                              {"type", "single"},
                              {"required", false},
                              {"choices", choices}});
  }
  return groups;
}

// The brand is taken by value because the coroutine frame must keep its own copy across the
// suspensions; a reference could outlive the caller's string.
QCoro::Task<> seedMirror(QString brand) {
  auto dbJob = qv::DatabaseHelper::instance().database();
  std::shared_ptr<qv::db::Database> db = co_await std::move(dbJob);
  // One transaction holds all 5,000 inserts, so SQLite commits once and not after each row.
  auto tx = db->transaction([brand](qv::db::Connection& c) {
    for (int i = 0; i < 5000; ++i) {
      // Steps of three that wrap at 300: product 0 carries groups 0 to 2, product 1 groups 3 to 5,
      // product 99 groups 297 to 299, and product 100 starts again at 0. The 15,000 group entries
      // are therefore 300 distinct groups, each repeated across many products.
      const QString options =
          QString::fromUtf8(QJsonDocument(groupsNamed((i * 3) % 300, 3)).toJson(QJsonDocument::Compact));
      c.execute(QStringLiteral("INSERT OR REPLACE INTO products(id, brand_id, name, price, options, item_type) "
                               "VALUES(?,?,?,?,?,?)"),
                {QStringLiteral("bench-%1").arg(i), brand, QStringLiteral("เมนู %1").arg(i), 50, options,
                 QStringLiteral("food")});
    }
    return 0;
  });
  co_await std::move(tx);
}

// A bare dialog with the same fields: the floor of an opening.
QWidget* bareDialog() {
  // Returned without a parent, so the caller must give it one or delete it; the fields belong to
  // the dialog and go with it.
  auto* w = new QWidget;
  auto* v = new QVBoxLayout(w);
  for (int i = 0; i < 5; ++i) v->addWidget(new QLineEdit(w));
  auto* combo = new QComboBox(w);
  combo->setEditable(true);
  for (int i = 0; i < 12; ++i) combo->addItem(QStringLiteral("หมวด %1").arg(i));
  v->addWidget(combo);
  v->addWidget(new QCheckBox(w));
  v->addWidget(new QCheckBox(w));
  v->addWidget(new QPushButton(QStringLiteral("บันทึกและอัปเดต"), w));
  return w;
}

// The body has two parts, the folder and the JPEG. Each delimiter line is the boundary with two
// more dashes in front, and the last one also ends in two dashes. The content-type header sent
// with it must name the same boundary, "----bench".
QByteArray multipart(const QString& folder, const QByteArray& bytes) {
  const QByteArray boundary = "----bench";
  return "--" + boundary + "\r\nContent-Disposition: form-data; name=\"folder\"\r\n\r\n" + folder.toUtf8() + "\r\n--" +
         boundary +
         "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"p.jpg\"\r\nContent-Type: image/jpeg\r\n\r\n" +
         bytes + "\r\n--" + boundary + "--\r\n";
}

}  // namespace

int main(int argc, char** argv) {
  QTemporaryDir home;
  // Set before the QApplication exists, since Qt picks its platform while that is constructed, and
  // so that the preferences and the mirror land in the temporary directory.
  qputenv("HOME", home.path().toUtf8());
  qputenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8());
  qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
  qputenv("XDG_CACHE_HOME", (home.path() + "/cache").toUtf8());
  qputenv("QT_LOGGING_RULES", "*.debug=false");
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  qvbench::useBundledFonts();
  QCoreApplication::setOrganizationName("Quorvane");
  QCoreApplication::setApplicationName("quorvane-product-editor-bench");
  // Text that is not a number parses as 0 and becomes 3, so the medians have samples to work on.
  const int openings = argc > 1 ? std::max(3, QString::fromLocal8Bit(argv[1]).toInt()) : 20;

  qvtest::LocalServer local;
  if (!local.start()) {
    std::fprintf(stderr, "the local server did not start:\n%s\n", local.serverLog().toUtf8().constData());
    return 2;
  }
  // More topping groups than a store may have by default, as an operator
  // may allow.
  if (!local.setLimits({QStringLiteral("topping-groups=200")})) return std::fprintf(stderr, "limits not set\n"), 2;
  // These addresses are known only once the server has started, and must be in place before the
  // editor's own requests.
  qputenv("QV_API_BASE", local.apiBase().toUtf8());
  qputenv("QV_IMAGE_HOST_BASE", local.imageBase().toUtf8());
  qputenv("QV_BACKEND_BASE", local.baseUrl().toUtf8());
  qputenv("QV_CA_FILE", local.caFile().toUtf8());
  const QString token = local.login(local.ownerEmail(), local.passwords().owner);
  const QString brand = qvtest::LocalServer::demoBrandId();
  synctest::MemorySecureStore secure;
  secure.values.insert(QStringLiteral("access_token"), token);
  secure.values.insert(QStringLiteral("saved_brand_id"), brand);

  // The store: 200 topping groups, 5,000 cached products, a library of 100.
  for (int g = local.scalar("SELECT COUNT(*) FROM topping_groups WHERE brand_id = ?", {brand}).toInt(); g < 200; ++g) {
    // The count starts at the groups the brand already has, so the total ends at 200: with 3
    // present, g runs from 3 to 199 and adds 197.
    QJsonArray choices;
    for (int c = 0; c < 3; ++c)
      choices.append(QJsonObject{{"name", QStringLiteral("ท็อป %1-%2").arg(g).arg(c)}, {"price", 5 * c}});
    const auto r = local.post(
        "/api/toppings",
        QJsonObject{{"action", "upsert_group"},
                    {"group", QJsonObject{{"name", QStringLiteral("กลุ่มท็อป %1").arg(g)}, {"choices", choices}}}},
        token, brand);
    if (r.status != 200) {
      std::fprintf(stderr, "seeding topping groups failed: %d\n", r.status);
      return 1;
    }
  }
  awaitTask(seedMirror(brand));
  // The library holds groups 0 to 99, while the cached products use 0 to 299: some of their groups
  // are in the library and the others occur only in products.
  qv::PreferenceStore::instance().setString(
      qv::menu::optionGroupsLibraryKey(brand),
      QString::fromUtf8(QJsonDocument(groupsNamed(0, 100)).toJson(QJsonDocument::Compact)));
  QList<QVariantMap> categories;
  for (const QVariantMap& c : local.rows("SELECT id, name FROM categories WHERE brand_id = ?", {brand}))
    categories << c;
  // The same product as the mirror's row 1, whose options also start at group 3 (1 * 3 % 300).
  const QVariantMap product{{"id", "bench-1"},
                            {"name", "เมนู 1"},
                            {"price", 50},
                            {"category_name", "อาหาร"},
                            {"topping_group_ids", QVariantList{}},
                            {"options", QJsonDocument(groupsNamed(3, 3)).toVariant()}};

  // Shown before the clock first starts, so creating the main window is not counted as part of an
  // opening.
  QWidget window;
  window.resize(1280, 860);
  window.show();

  // Openings: constructed, the library built, painted.
  std::vector<qint64> editorNs, floorNs;
  qv::menu::AddProductModalState lastState;
  for (int i = 0; i < openings + 2; ++i) {
    QElapsedTimer t;
    t.start();
    qv::menu::AddProductModal::Params p;
    p.categories = categories;
    p.product = product;
    p.brandId = brand;
    p.onSave = [](QVariantMap) -> QCoro::Task<bool> { co_return true; };
    auto* editor = new qv::menu::AddProductModal(p, &window);
    editor->resize(860, 700);
    editor->show();
    // The library build has to end before the repaint, or the paint would be timed without it.
    bench::waitFor([&] { return !editor->state().isLoadingOptionGroups; }, 30000, 1);
    // repaint() paints before it returns, where update() would only queue the paint beyond the end
    // of the timing.
    editor->repaint();
    const qint64 ns = t.nsecsElapsed();
    // Copied after the clock has been read and before the editor is deleted; the keystroke part
    // goes on with this state.
    lastState = editor->state();
    delete editor;
    QElapsedTimer f;
    f.start();
    QWidget* bare = bareDialog();
    // setParent() hides a widget, so show() has to come after it.
    bare->setParent(&window);
    bare->resize(860, 700);
    bare->show();
    bare->repaint();
    const qint64 fns = f.nsecsElapsed();
    delete bare;
    if (i >= 2) {  // two warm-up openings
      editorNs.push_back(ns);
      floorNs.push_back(fns);
    }
  }
  const double openMs = medianMs(editorNs), floorMs = medianMs(floorNs);
  std::printf(
      "library: %lld groups; opening to first paint: median %.2f ms (bare dialog floor %.2f ms; target <= 100 ms)%s\n",
      qint64(lastState.optionGroupsLibrary.size()), openMs, floorMs, openMs <= 100 ? "" : "  MISSED");

  // hasUnsavedChanges per keystroke.
  std::vector<qint64> keyNs;
  QString typed = lastState.nameText;
  for (int i = 0; i < 5000; ++i) {
    // Cycles through 40 consecutive Thai code points, so each keystroke changes the text.
    typed += QChar(u'ก' + (i % 40));
    // At 61 characters the last 40 are dropped, leaving 21, so the name compared never exceeds 60.
    if (typed.size() > 60) typed.chop(40);
    QElapsedTimer t;
    t.start();
    lastState.nameText = typed;
    const bool changed = lastState.hasUnsavedChanges();
    keyNs.push_back(t.nsecsElapsed());
    // A name that differs from the initial one must count as unsaved; otherwise the timing would
    // be of a wrong answer, and the run ends with 3.
    if (!changed && typed != lastState.initialName) return 3;
  }
  std::sort(keyNs.begin(), keyNs.end());
  // Of 5,000 sorted samples this is index 4950, with 49 above it. The median below reads the same
  // sorted list.
  const double p99 = keyNs[keyNs.size() * 99 / 100] / 1e6;
  std::printf("hasUnsavedChanges per keystroke: p99 %.4f ms, median %.4f ms (target p99 <= 1 ms)%s\n", p99,
              keyNs[keyNs.size() / 2] / 1e6, p99 <= 1 ? "" : "  MISSED");

  // A 900 x 900 picture: from the crop (PNG) to uploaded, beside a plain
  // HTTPS POST of the JPEG it made.
  QImage crop(900, 900, QImage::Format_RGB32);
  // A varied but repeatable pattern: a flat colour would compress to almost nothing and make the
  // upload unrealistically small.
  for (int y = 0; y < 900; ++y)
    for (int x = 0; x < 900; ++x) crop.setPixel(x, y, qRgb(x % 256, y % 256, (x * y) % 256));
  QByteArray png;
  {
    // The buffer writes straight into png; the block closes it before the bytes are used.
    QBuffer b(&png);
    b.open(QIODevice::WriteOnly);
    crop.save(&b, "PNG");
  }
  std::vector<qint64> uploadNs, plainNs;
  for (int i = 0; i < 12; ++i) {
    QElapsedTimer t;
    t.start();
    // The timing starts from the finished PNG, so encoding the PNG is not in it. The JPEG is
    // optional, which is why resultFor is given the PNG as well.
    const std::optional<QByteArray> jpeg = qv::ui::ImageCropperHelper::compressInIsolate({png, 1.0});
    const qv::ui::ProcessedImage image = qv::ui::ImageCropperHelper::resultFor("p.png", png, jpeg);
    const qv::menu::UploadAnswer a =
        awaitTask(qv::menu::ProductEditorApi::uploadPicture(brand, image.bytes, image.fileName, image.mediaType));
    const qint64 ns = t.nsecsElapsed();
    if (a.kind != qv::menu::UploadAnswer::Kind::Picture) {
      std::fprintf(stderr, "the upload failed (%d)\n", a.status);
      return 1;
    }
    // The floor: the upload alone, the same JPEG bytes posted plainly.
    const QByteArray bytes = image.bytes;
    QElapsedTimer f;
    f.start();
    const auto r = local.request("POST", "/api/upload", multipart(brand, bytes), token, brand,
                                 {{"content-type", "multipart/form-data; boundary=----bench"}});
    const qint64 fns = f.nsecsElapsed();
    if (r.status != 200) return 1;
    // The first two rounds are warm-up, which leaves ten samples of each.
    if (i >= 2) {
      uploadNs.push_back(ns);
      plainNs.push_back(fns);
    }
  }
  const double upMs = medianMs(uploadNs), plainMs = medianMs(plainNs);
  // A missed target is only marked in the printed line; the exit code stays 0.
  std::printf(
      "900x900 crop to uploaded: median %.2f ms (floor: a plain HTTPS POST of its JPEG %.2f ms; ratio %.2f, "
      "target <= 2)%s\n",
      upMs, plainMs, upMs / plainMs, upMs <= 2 * plainMs ? "" : "  MISSED");
  return 0;
}
