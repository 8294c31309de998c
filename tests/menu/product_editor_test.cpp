// The product editor against the local server over HTTPS: a product made
// with a picture, two option groups and topping groups comes back whole and
// the POS customisation dialog offers its toppings at their surcharges; a
// topping save sent again with its key makes one group, also when its answer
// was lost; a stored WebP picture shows; a product read from the offline
// mirror keeps its topping references; the save callback's contract; the
// views and both group editors grabbed.
#include <QBuffer>
#include <QComboBox>
#include <QFuture>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPromise>
#include <QPushButton>
#include <QFile>
#include <QFileInfo>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QTcpSocket>
#include <QTest>
#include <QUuid>
#include <gtest/gtest.h>
#include <qcoro/qcorofuture.h>

#include "cart/line_pricing.h"
#include "cart/widgets/product_customisation_dialog.h"
#include "core/currency_helper.h"
#include "core/start_detached.h"
#include "menu/add_product_modal.h"
#include "menu/pos_quick_add_helper.h"
#include "menu/product_editor_api.h"
#include "menu/widgets/group_editor_parts.h"
#include "menu/widgets/group_editors.h"
#include "session/storage_service.h"
#include "support/owner_on_server.h"
#include "support/local_server.h"
#include "ui/app_toast.h"
#include "ui/overlay_card.h"
#include "ui/cors_safe_network_image.h"
#include "ui/responsive_modal.h"
#include "ui/widgets/image_cropper_helper.h"

using qvtest::LocalServer;
using namespace qv::menu;

namespace {

// The text of the refusal a topping save ends in; empty when it was saved.
QCoro::Task<QString> toppingSaveFailure(QString brandId, QVariantMap group, QString key) {
  // An EditorRequestError is turned into a return value, so the caller can compare the refusal
  // with EXPECT_EQ; another kind of exception still propagates to the awaiter. The arguments come
  // by value because the coroutine frame must own them across the co_await.
  try {
    co_await ProductEditorApi::upsertToppingGroup(brandId, group, key);
  } catch (const EditorRequestError& e) {
    // The two outcomes are told apart by emptiness, so a refusal with an empty text would read as
    // a saved group.
    co_return e.text();
  }
  co_return QString();
}

// Fixture for driving the editor as a user would: modals open as descendants of one real window,
// are found there by type, and are clicked while their opening coroutines are still pending. The
// server, token and brand come from the base fixture, so each check can compare the widgets with
// what the database holds.
class ProductEditorOnServer : public qvtest::OwnerOnServerTest {
 protected:
  // A failed ASSERT inside the base SetUp returns from that function alone, so the fatal state has
  // to be asked for before the window is used. The window must be visible, since shown() goes by
  // isVisible(), which is false for a child of a hidden window.
  void SetUp() override {
    OwnerOnServerTest::SetUp();
    if (HasFatalFailure()) return;
    window.resize(1280, 860);
    window.show();
  }
  // A test that stopped at a failed ASSERT can leave modals open. They are finished with an empty
  // result and the events run while the base fixture is still up, because coroutines resumed by
  // the closing may still use what it owns.
  void TearDown() override {
    for (auto* m : window.findChildren<qv::ui::ResponsiveModal*>()) m->done({});
    qvtest::processEvents();
    OwnerOnServerTest::TearDown();
  }

  // Picks the last visible T in findChildren order, or nullptr when there is none. The optional
  // argument skips a widget the caller already knows, so that a second one of the same type can be
  // found. Closed widgets awaiting deletion are passed over by the visibility check.
  template <typename T>
  T* shown(T* other = nullptr) const {
    T* last = nullptr;
    for (T* w : window.findChildren<T*>())
      if (w->isVisible() && w != other) last = w;
    return last;
  }
  // The predicate assigns the pointer on each poll, so after a timeout it still holds the last
  // answer, nullptr. That is why the wait's own result is not looked at and callers check the
  // pointer instead.
  template <typename T>
  T* waitShown(T* other = nullptr) {
    T* found = nullptr;
    qvtest::waitUntil([&] { return (found = shown<T>(other)) != nullptr; });
    return found;
  }
  // Gives an empty string when no toast is up or the current one is not an OverlayCard, so a
  // comparison fails with a readable value rather than on a null pointer.
  QString toastText() const {
    auto* card = qobject_cast<qv::ui::OverlayCard*>(::AppToast::current());
    return card ? card->text() : QString();
  }
  // Opens the editor and returns it ready for use, or nullptr if it never appears. An earlier
  // editor has to be gone first, since waitShown would accept that one; the tests that open twice
  // therefore wait for shown() to be null in between.
  AddProductModal* open(AddProductModal::Params p) {
    p.brandId = brand();
    // Detached, because the test has to go on while the editor is open: awaiting the opening here
    // would leave nobody to click the buttons that end it.
    qv::startDetached(AddProductModal::open(&window, p));
    AddProductModal* editor = waitShown<AddProductModal>();
    if (!editor) return nullptr;
    // Both lists load after the editor is visible. Reading toppingGroups or the selection before
    // the two flags drop could see a half-filled state.
    qvtest::waitUntil(
        [&] { return !editor->state().isLoadingOptionGroups && !editor->state().isLoadingToppingGroups; });
    qvtest::processEvents();
    return editor;
  }
  // Read straight from the database in sort_order, so the editor gets its categories without
  // depending on another API call.
  QList<QVariantMap> categories() const {
    QList<QVariantMap> out;
    for (const QVariantMap& c :
         server->rows("SELECT id, name FROM categories WHERE brand_id = ? ORDER BY sort_order", {brand()}))
      out << c;
    return out;
  }
  // The product as the POS start data serves it, and the store's topping groups.
  std::pair<QVariantMap, QList<QVariantMap>> posProduct(const QString& name) const {
    // A name that is not served leaves the product an empty map, which callers can test with
    // isEmpty(); if two products share the name, the later one wins. The groups are those of the
    // whole store, not yet narrowed to the product.
    const auto r = server->get("/api/pos/init", token, brand());
    QVariantMap product;
    for (const QVariant& p : r.json.value("products").toArray().toVariantList())
      if (p.toMap().value("name").toString() == name) product = p.toMap();
    QList<QVariantMap> groups;
    for (const QVariant& g : r.json.value("topping_options").toArray().toVariantList()) groups << g.toMap();
    return {product, groups};
  }
  // Adds a choice through the group editor's choice dialog.
  void addChoice(GroupEditorBase* editor, const QString& name, const QString& price = {}) {
    // The size is taken before the dialog opens, so the wait at the end proves that exactly one
    // choice arrived. An ASSERT in this helper ends the helper but not the test that called it.
    const qsizetype before = editor->choices().size();
    qv::startDetached(editor->openChoiceDialog());
    ChoiceDialog* d = waitShown<ChoiceDialog>();
    ASSERT_NE(d, nullptr);
    d->nameField()->setText(name);
    // The price field can be null, as not every group editor's choice dialog has one; a price
    // passed for such a dialog is dropped.
    if (d->priceField()) d->priceField()->setText(price);
    QTest::mouseClick(d->saveButton(), Qt::LeftButton);
    // The editor takes the answer once the dialog has gone.
    ASSERT_TRUE(qvtest::waitUntil([&] { return editor->choices().size() == before + 1; }));
  }
  // Goes through two nested dialogs: the group editor over the product editor, and a choice dialog
  // over that for each choice. The group counts as added once the product editor's own state has
  // grown by one.
  void addOptionGroup(AddProductModal* editor, const QString& name, const QStringList& choices) {
    qv::startDetached(editor->openAddOptionGroupModal());
    auto* g = waitShown<AddOptionGroupModal>();
    ASSERT_NE(g, nullptr);
    g->nameField()->setText(name);
    for (const QString& c : choices) addChoice(g, c);
    // addChoice can fail without stopping this function, so the number is checked again before
    // saving. The toast text is printed because a refused choice may have explained itself there.
    ASSERT_EQ(g->choices().size(), choices.size()) << toastText().toStdString();
    const qsizetype before = editor->state().customOptions().size();
    QTest::mouseClick(g->findChild<QPushButton*>("group_save"), Qt::LeftButton);
    ASSERT_TRUE(qvtest::waitUntil([&] { return editor->state().customOptions().size() == before + 1; }));
  }
  // Produces a real encoded JPEG, as the upload is given bytes and not a QImage. The buffer writes
  // directly into the array, which is therefore filled once save() returns.
  static QByteArray jpeg900() {
    QImage image(900, 900, QImage::Format_RGB32);
    image.fill(QColor(220, 120, 40));
    QByteArray bytes;
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    image.save(&b, "JPEG", 85);
    return bytes;
  }

  // Parent of the modals and the root of the findChildren searches. GoogleTest builds a new
  // fixture for each test, so no widget carries over from one test to the next.
  QWidget window;
};

// One product goes the whole way: built through the widgets, saved by the same helper the quick
// add uses, then read back from the POS start data. That one served map feeds both the reopened
// editor and the customisation dialog, so a field lost in storage shows up in either.
TEST_F(ProductEditorOnServer, AProductMadeWithAPictureOptionAndToppingGroupsComesBackWholeAndThePosOffersItsToppings) {
  const QList<QVariantMap> cats = categories();
  AddProductModal::Params p;
  p.categories = cats;
  // Filled by the callback through a reference, so it must outlive the editor. It stays empty if
  // the editor closes without ever calling onSave, which is checked after the closing.
  std::optional<QVariantMap> sent;
  p.onSave = [this, &sent](QVariantMap product) -> QCoro::Task<bool> {
    sent = product;
    auto job = PosQuickAddHelper::saveFoodProduct(brand(), &window, {}, product);
    co_return co_await std::move(job);
  };
  AddProductModal* editor = open(p);
  ASSERT_NE(editor, nullptr);
  ASSERT_GE(editor->state().toppingGroups.size(), 2);  // the demo store's groups
  // Later steps address this group by index 0, so its place in the list is pinned here before the
  // id is taken from it.
  EXPECT_EQ(editor->state().toppingGroups[0].value("name").toString(), "ไข่");
  editor->nameField()->setText(QStringLiteral("ข้าวไข่ข้นกุ้ง"));
  editor->priceField()->setText(QStringLiteral("50"));

  // The picture goes up as the cropper makes it and is kept as a full address.
  qvtest::await(editor->uploadProcessed(qv::ui::ProcessedImage{jpeg900(), "dish.jpg", "image/jpeg"}));
  const QString picture = editor->state().imageName.value_or(QString());
  EXPECT_TRUE(picture.startsWith(server->imageBase() + "/uploads/" + brand() + "/")) << picture.toStdString();
  EXPECT_EQ(toastText(), QStringLiteral("อัปโหลดรูปภาพสำเร็จ!"));

  addOptionGroup(editor, QStringLiteral("ความเผ็ด"), {QStringLiteral("ไม่เผ็ด"), QStringLiteral("เผ็ดมาก")});
  addOptionGroup(editor, QStringLiteral("ระดับไข่"), {QStringLiteral("สุก"), QStringLiteral("ยางมะตูม")});
  EXPECT_EQ(editor->state().customOptions().size(), 2);

  // The store's "ไข่" group ticked, and a new shared group made here (it starts ticked).
  editor->setSubView(ProductModalSubView::toppings);
  // The id is kept rather than the index, because the server and the selection refer to groups by
  // id and the list grows further down.
  const QString eggs = editor->state().toppingGroups[0].value("id").toString();
  editor->state().toggleToppingSelection(eggs);
  qv::startDetached(editor->openAddToppingGroupModal());
  auto* tg = waitShown<AddToppingGroupModal>();
  ASSERT_NE(tg, nullptr);
  tg->nameField()->setText(QStringLiteral("ซอส"));
  addChoice(tg, QStringLiteral("ซอสพริก"), QStringLiteral("12.5"));
  // Counted after loading and before the save, so that growth by one can only be the new group,
  // which is then read from the end of the list.
  const qsizetype loaded = editor->state().toppingGroups.size();
  QTest::mouseClick(tg->saveButton(), Qt::LeftButton);
  ASSERT_TRUE(qvtest::waitUntil([&] { return editor->state().toppingGroups.size() == loaded + 1; }));
  const QString sauce = editor->state().toppingGroups.last().value("id").toString();
  ASSERT_FALSE(sauce.isEmpty());
  // The comparison is ordered: the ticked group comes first and the one made afterwards second.
  // The same order is expected again from the server and from the reopened editor.
  EXPECT_EQ(editor->state().selectedToppingGroupIds.items(), (QStringList{eggs, sauce}));
  editor->setSubView(ProductModalSubView::main);

  QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
  // The editor closes only after onSave has answered true, so once it is gone the product is
  // stored and can be fetched.
  ASSERT_TRUE(qvtest::waitUntil([&] { return shown<AddProductModal>() == nullptr; }));
  ASSERT_TRUE(sent.has_value());

  // Reopened from what the server serves, it holds what was saved and counts as unchanged.
  auto [product, groups] = posProduct(QStringLiteral("ข้าวไข่ข้นกุ้ง"));
  ASSERT_FALSE(product.isEmpty());
  EXPECT_EQ(product.value("topping_group_ids").toList(), (QVariantList{eggs, sauce}));
  // A second, separate set of parameters: here the product is given, which makes the editor start
  // from existing values instead of blank fields.
  AddProductModal::Params again;
  again.categories = cats;
  again.product = product;
  again.onSave = [](QVariantMap) -> QCoro::Task<bool> { co_return true; };
  AddProductModal* reopened = open(again);
  ASSERT_NE(reopened, nullptr);
  EXPECT_EQ(reopened->nameField()->text(), QStringLiteral("ข้าวไข่ข้นกุ้ง"));
  EXPECT_EQ(reopened->priceField()->text(), "50");
  EXPECT_EQ(reopened->state().imageName, picture);
  QStringList names;
  for (const QVariantMap& g : reopened->state().customOptions()) names << g.value("name").toString();
  EXPECT_EQ(names, (QStringList{"ความเผ็ด", "ระดับไข่"}));
  EXPECT_EQ(reopened->state().selectedToppingGroupIds.items(), (QStringList{eggs, sauce}));
  // Loading must not itself look like an edit. If the price came back as "50.00" or the groups in
  // another order, an untouched product could ask about unsaved changes on closing.
  EXPECT_FALSE(reopened->state().hasUnsavedChanges());
  // With nothing changed the request goes through at once; no confirmation is clicked here, so a
  // question popping up would let the wait below run out.
  qv::startDetached(reopened->requestClose());
  ASSERT_TRUE(qvtest::waitUntil([&] { return shown<AddProductModal>() == nullptr; }));

  // The sales screen's customisation dialog offers both groups at their surcharges.
  qv::cart::ProductCustomisationDialog::Params c;
  c.product = product;
  c.optionGroups = qv::cart::getProductOptions(product);
  // Narrows the store's groups to those the product refers to. Two ids were saved, so two groups
  // are expected below, in the order the choice lookup relies on.
  c.toppingGroups = qv::cart::getToppingGroupsForProduct(product, groups);
  c.priceOf = [](const QVariantMap& pr, const QString& variant) {
    return qv::cart::calculatePrice(pr, variant, {}, QDateTime::currentDateTimeUtc());
  };
  c.money = [](double v) { return CurrencyHelper::format(v); };
  ASSERT_EQ(c.toppingGroups.size(), 2);
  ASSERT_EQ(c.optionGroups.size(), 2);
  // Wraps the call so that its answer is dropped and the task can be started detached. The
  // parameters are taken by value, which keeps them alive in the coroutine frame while the dialog
  // is open.
  const auto runDialog = [](QWidget* context, qv::cart::ProductCustomisationDialog::Params params) -> QCoro::Task<> {
    auto job = qv::cart::showOneStopProductModal(context, params);
    co_await std::move(job);
  };
  qv::startDetached(runDialog(&window, c));
  auto* dialog = waitShown<qv::cart::ProductCustomisationDialog>();
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->hasToppingSection());
  // Finds a choice's id by position, since the ids are made by the server and the dialog's rows
  // are looked up by id. An index out of range would assert in the list access, hence the size
  // checks above.
  const auto choiceId = [&](int group, int choice) {
    return c.toppingGroups[group].value("choices").toList()[choice].toMap().value("id").toString();
  };
  // The button carries the running total: 50 for the bare dish, 50 + 10 = 60 with the fried egg,
  // 60 + 12.5 = 72.50 with the sauce. Whole amounts show no decimals, others two.
  EXPECT_EQ(dialog->confirmText(), "ยืนยัน ฿50");
  QTest::mouseClick(dialog->toppingRow(choiceId(0, 0)), Qt::LeftButton);  // ไข่ดาว +10
  qvtest::processEvents();
  EXPECT_EQ(dialog->confirmText(), "ยืนยัน ฿60");
  QTest::mouseClick(dialog->toppingRow(choiceId(1, 0)), Qt::LeftButton);  // ซอสพริก +12.5
  qvtest::processEvents();
  EXPECT_EQ(dialog->confirmText(), "ยืนยัน ฿72.50");
  qvtest::grab(&window, "product_editor_pos_customisation");
}

// The group count is followed through the test: one more after two saves with key-1, two more
// after key-2, and back to one more when the first group is deleted. The last replay of key-1 must
// not raise it again.
TEST_F(ProductEditorOnServer, AToppingSaveSentAgainWithItsKeyMakesOneGroup) {
  // Counts are compared with this starting value because the demo store already has topping groups
  // of its own.
  const qlonglong before =
      server->scalar("SELECT COUNT(*) FROM topping_groups WHERE brand_id = ?", {brand()}).toLongLong();
  // Carries no id, so each save asks for a new group; only the key can tell a repeat from a second
  // group.
  const QVariantMap group{{"name", "ผัก"},
                          {"type", "multiple"},
                          {"required", false},
                          {"choices", QVariantList{QVariantMap{{"name", "ผักบุ้ง"}, {"price", 5.0}}}}};
  // The first reply is lost on its way; the editor, still open, sends the same save again.
  const QVariantMap first = qvtest::await(ProductEditorApi::upsertToppingGroup(brand(), group, "key-1"));
  const QVariantMap second = qvtest::await(ProductEditorApi::upsertToppingGroup(brand(), group, "key-1"));
  EXPECT_EQ(first.value("id"), second.value("id"));
  // The nested choice must keep its id as well. A repeat that returned the same group with newly
  // made choices would pass the check above but fail here.
  EXPECT_EQ(first.value("choices").toList().value(0).toMap().value("id"),
            second.value("choices").toList().value(0).toMap().value("id"));
  EXPECT_EQ(server->scalar("SELECT COUNT(*) FROM topping_groups WHERE brand_id = ?", {brand()}).toLongLong(),
            before + 1);
  // Another opening of the editor (another key) makes another group.
  qvtest::await(ProductEditorApi::upsertToppingGroup(brand(), group, "key-2"));
  EXPECT_EQ(server->scalar("SELECT COUNT(*) FROM topping_groups WHERE brand_id = ?", {brand()}).toLongLong(),
            before + 2);
  // Refusals name the field; another store's group is not found.
  const auto bad =
      server->post("/api/toppings",
                   QJsonObject{{"action", "upsert_group"}, {"group", QJsonObject{{"name", "x"}, {"choices", "no"}}}},
                   token, brand());
  EXPECT_EQ(bad.status, 400);
  EXPECT_TRUE(bad.body.contains("group.choices")) << bad.body.toStdString();
  const QString other = server->login(LocalServer::otherOwnerEmail(), server->passwords().other);
  // Uses a valid login for the other store and an id that does exist in this one, so the 404 comes
  // from the store boundary and not from a missing row or a bad token.
  const auto foreign =
      server->post("/api/toppings",
                   QJsonObject{{"action", "upsert_group"},
                               {"group", QJsonObject{{"id", first.value("id").toString()}, {"name", "y"}}}},
                   other, LocalServer::otherBrandId());
  EXPECT_EQ(foreign.status, 404);
  // The cashier may read the topping groups but not delete them: the same token gets 200 on the
  // GET and 403 on the delete, so the group is still there for the owner to remove next.
  const QString cashier = server->login(LocalServer::cashierEmail(), server->passwords().cashier);
  EXPECT_EQ(server->get("/api/toppings", cashier, brand()).status, 200);
  EXPECT_EQ(server
                ->post("/api/toppings", QJsonObject{{"action", "delete_group"}, {"id", first.value("id").toString()}},
                       cashier, brand())
                .status,
            403);
  EXPECT_NO_THROW(qvtest::await(ProductEditorApi::deleteToppingGroup(brand(), first.value("id").toString())));
  // Sent again once the group it made was deleted: refused, saying why.
  EXPECT_EQ(qvtest::await(toppingSaveFailure(brand(), group, "key-1")), ProductEditorApi::kToppingGroupGone);
  // What remains above the start is the group made with key-2; the refused replay brought nothing
  // back.
  EXPECT_EQ(server->scalar("SELECT COUNT(*) FROM topping_groups WHERE brand_id = ?", {brand()}).toLongLong(),
            before + 1);
}

// The reply to the editor's save is cut after the server stored the group:
// the editor stays open with its error, and the owner's second tap on save
// (same opening) books no second group, whether the group was left as it was
// or renamed in between; the group holds the last name.
TEST_F(ProductEditorOnServer, AToppingSaveWhoseReplyWasLostIsBookedOnceWhenSavedAgain) {
  const auto count = [&] {
    return server->scalar("SELECT COUNT(*) FROM topping_groups WHERE brand_id = ?", {brand()}).toLongLong();
  };
  // Both passes run the same steps and differ only in the name typed before the second save. The
  // first pass leaves its group in the database, so the starting count is taken anew each time.
  for (const bool renamed : {false, true}) {
    SCOPED_TRACE(renamed ? "renamed before the second save" : "saved again as it was");
    const qlonglong before = count();
    // Six hex digits from a fresh UUID keep the name distinct from earlier groups, so the lookup
    // by name at the end of the pass finds the row made here.
    const QString first = QStringLiteral("ผักเคียง ") + QUuid::createUuid().toString(QUuid::Id128).left(6);
    const QString last = renamed ? first + QStringLiteral(" สด") : first;
    AddProductModal::Params p;
    p.categories = categories();
    p.onSave = [](QVariantMap) -> QCoro::Task<bool> { co_return true; };
    AddProductModal* editor = open(p);
    ASSERT_NE(editor, nullptr);
    editor->setSubView(ProductModalSubView::toppings);
    qv::startDetached(editor->openAddToppingGroupModal());
    auto* tg = waitShown<AddToppingGroupModal>();
    ASSERT_NE(tg, nullptr);
    tg->nameField()->setText(first);
    addChoice(tg, QStringLiteral("ผักบุ้ง"), QStringLiteral("5"));

    // Every answer is lost, the transport's own resends of the request included.
    ASSERT_TRUE(server->setFault("POST", "/api/toppings", 0, 5));
    // Becomes null if the modal is destroyed during the wait, so the predicate can stop without
    // touching a dead object, and the next check can tell a closed editor from one that gave up
    // saving.
    QPointer<AddToppingGroupModal> guard(tg);
    QTest::mouseClick(tg->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(qvtest::waitUntil([&] { return !guard || !guard->isSaving(); }, 20000)) << "the save never gave up";
    ASSERT_TRUE(guard) << "the editor closed on a lost answer";
    EXPECT_TRUE(toastText().startsWith("บันทึกท็อปปิ้งไม่สำเร็จ")) << toastText().toStdString();
    EXPECT_EQ(count(), before + 1);                // stored, though the editor never heard of it
    EXPECT_FALSE(tg->idempotencyKey().isEmpty());  // kept for the body it went with
    // The fault is lifted before the second tap, so that this time the answer reaches the editor.
    ASSERT_TRUE(server->setFault("POST", "/api/toppings", 0, 0));

    // In the unrenamed pass this writes the same text again, so the body matches the first save;
    // in the other pass the body differs while the editor is still the same opening.
    tg->nameField()->setText(last);
    const qsizetype loaded = editor->state().toppingGroups.size();
    QTest::mouseClick(tg->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(qvtest::waitUntil([&] { return editor->state().toppingGroups.size() == loaded + 1; }));
    EXPECT_EQ(count(), before + 1);
    EXPECT_EQ(editor->state().toppingGroups.last().value("name").toString(), last);
    // Ties the row to the editor's copy. Had the rename not been stored, no row would carry the
    // last name and the empty id would not match.
    EXPECT_EQ(
        server->scalar("SELECT id FROM topping_groups WHERE brand_id = ? AND name = ?", {brand(), last}).toString(),
        editor->state().toppingGroups.last().value("id").toString());
    // The product editor is still open beneath the group editor. It has to be gone before the next
    // pass, or open() could return this old one.
    for (auto* m : window.findChildren<qv::ui::ResponsiveModal*>()) m->done({});
    ASSERT_TRUE(qvtest::waitUntil([&] { return shown<AddProductModal>() == nullptr; }));
  }
}

// GET /toppings as a maker API may answer it: "success" true without
// "groups" is a store with no groups, a "groups" that is no list a failure.
TEST_F(ProductEditorOnServer, AToppingListAnsweredWithoutGroupsHasNone) {
  // One reply body and the number of groups it should load as. An empty optional is different from
  // 0: zero is a successful load of an empty list.
  struct Case {
    const char* body;
    std::optional<qsizetype> groups;  // none: the load fails
  };
  for (const Case& c :
       {Case{R"({"success":true})", 0}, Case{R"({"success":true,"groups":null})", 0},
        Case{R"({"success":true,"groups":[{"id":"g1","name":"ไข่"}]})", 1},
        Case{R"({"success":true,"groups":"none"})", std::nullopt}, Case{R"({"success":false})", std::nullopt}}) {
    SCOPED_TRACE(c.body);
    // A loopback answerer in the maker API's place (the local server's
    // certificate), one answer per connection.
    const QString certs = QFileInfo(server->caFile()).absolutePath();
    // The certificate and key are expected beside the CA file the local server names, so this
    // answerer presents the same identity as that server.
    QFile pem(certs + "/server.pem"), key(certs + "/server.key");
    ASSERT_TRUE(pem.open(QIODevice::ReadOnly) && key.open(QIODevice::ReadOnly));
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(QSslCertificate(&pem));
    tls.setPrivateKey(QSslKey(&key, QSsl::Rsa));
    QSslServer api;
    api.setSslConfiguration(tls);
    // No port is given, so the system picks a free one, which is read back for the address below.
    // The TLS settings have to be in place before connections arrive.
    ASSERT_TRUE(api.listen(QHostAddress::LocalHost));
    const QByteArray body(c.body);
    QObject::connect(&api, &QTcpServer::pendingConnectionAvailable, &api, [&api, body] {
      QTcpSocket* s = api.nextPendingConnection();
      // A request can arrive in several pieces, so the bytes are gathered here. It is shared
      // because the lambda is copied into the signal connection and also called directly, and both
      // copies must see the same text.
      auto head = std::make_shared<QByteArray>();
      const auto answer = [s, body, head] {
        *head += s->readAll();
        // The blank line ends the request's headers. A GET has no body to wait for, so the reply
        // can go out as soon as it is seen.
        if (!head->contains("\r\n\r\n")) return;
        s->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: " +
                 QByteArray::number(body.size()) + "\r\n\r\n" + body);
        // Closes after the pending bytes are written, in keeping with the Connection: close
        // header.
        s->disconnectFromHost();
      };
      QObject::connect(s, &QTcpSocket::readyRead, s, answer);
      // Bytes that came in before the connect above raise no further readyRead, so they are looked
      // at once by hand. Without this, a request already fully received would wait forever.
      answer();
    });
    // Points the app's API calls at the answerer, and so must come before the load starts.
    qputenv("QV_API_BASE", QStringLiteral("https://127.0.0.1:%1/api").arg(api.serverPort()).toUtf8());
    // Turns the editor's refusal into an empty optional, so a failed load can be compared with the
    // case's expectation like any other result.
    const auto load = []() -> QCoro::Task<std::optional<QList<QVariantMap>>> {
      try {
        auto job = ProductEditorApi::fetchToppingGroups(brand());
        co_return co_await std::move(job);
      } catch (const EditorRequestError&) {
        co_return std::nullopt;
      }
    };
    const std::optional<QList<QVariantMap>> loaded = qvtest::await(load());
    // Puts the app back on the local server before the checks, as the answerer is destroyed at the
    // end of this pass and its port would then lead nowhere.
    qvtest::pointAppAt(*server);
    EXPECT_EQ(loaded.has_value(), c.groups.has_value());
    // Both optionals are tested before being dereferenced: the check above is an EXPECT and does
    // not stop the pass when they disagree.
    if (loaded && c.groups) EXPECT_EQ(loaded->size(), *c.groups);
  }
}

// A picture stored as WebP (the upload takes its kind from the bytes) is
// decoded and shown in the picture box when the product is opened again.
TEST_F(ProductEditorOnServer, AStoredWebpPictureShowsInThePictureBox) {
  QImage image(120, 120, QImage::Format_RGB32);
  image.fill(QColor(40, 160, 90));
  QByteArray webp;
  QBuffer b(&webp);
  b.open(QIODevice::WriteOnly);
  // Qt writes WebP only through an image format plugin; without it save() returns false and the
  // test stops here instead of uploading empty bytes.
  ASSERT_TRUE(image.save(&b, "WEBP", 80)) << "no WebP writer (qt6-image-formats-plugins)";
  AddProductModal::Params p;
  p.categories = categories();
  p.onSave = [](QVariantMap) -> QCoro::Task<bool> { co_return true; };
  AddProductModal* editor = open(p);
  ASSERT_NE(editor, nullptr);
  qvtest::await(editor->uploadProcessed(qv::ui::ProcessedImage{webp, "dish.webp", "image/webp"}));
  const QString stored = editor->state().imageName.value_or(QString());
  ASSERT_TRUE(stored.endsWith(".webp")) << stored.toStdString() << " " << toastText().toStdString();
  // The uploaded picture is an unsaved change, so this request may stop at a question. The loop
  // that follows ends the open modals directly, whichever state they are in.
  qv::startDetached(editor->requestClose());
  qvtest::processEvents();
  for (auto* m : window.findChildren<qv::ui::ResponsiveModal*>()) m->done({});
  ASSERT_TRUE(qvtest::waitUntil([&] { return shown<AddProductModal>() == nullptr; }));

  AddProductModal::Params again;
  again.categories = categories();
  // The product is made up on the spot and never saved; the stored picture address is the part
  // under test.
  again.product = QVariantMap{{"name", "สลัด"}, {"price", 60}, {"image_name", stored}};
  again.onSave = [](QVariantMap) -> QCoro::Task<bool> { co_return true; };
  AddProductModal* reopened = open(again);
  ASSERT_NE(reopened, nullptr);
  qv::ui::CorsSafeNetworkImage* box = nullptr;
  // Waits for the box to leave Loading, whether it succeeded or failed, so that a failure is
  // reported at once by the next check along with the address. The box may not exist on the first
  // polls, hence the null test.
  ASSERT_TRUE(qvtest::waitUntil([&] {
    box = reopened->findChild<qv::ui::CorsSafeNetworkImage*>("food_picture_image");
    return box && box->state() != qv::ui::CorsSafeNetworkImage::State::Loading;
  }));
  ASSERT_EQ(box->state(), qv::ui::CorsSafeNetworkImage::State::Loaded) << box->url().toStdString();
  EXPECT_EQ(box->image().size(), QSize(120, 120));
  // WebP at quality 80 is lossy, so the green of 160 is accepted from 152 to 168. The middle pixel
  // is used, away from edge effects.
  EXPECT_NEAR(box->image().pixelColor(60, 60).green(), 160, 8);
}

// Builds the mirror's shape from a served product, so the two differ only in the missing
// references and the numeric flag.
TEST_F(ProductEditorOnServer, AProductReadFromTheOfflineMirrorSavesWithoutTouchingItsToppingReferences) {
  auto [served, groups] = posProduct(QStringLiteral("ชาไทย"));
  ASSERT_EQ(served.value("topping_group_ids").toList().size(), 1);  // the demo's tea toppings
  // The mirror keeps no topping_group_ids and its flags as numbers.
  QVariantMap mirrored = served;
  // Removed, not emptied: a missing key means the references are unknown, while an empty list
  // would say the product has none.
  mirrored.remove("topping_group_ids");
  mirrored.insert("is_available", 1);
  AddProductModal::Params p;
  p.categories = categories();
  p.product = mirrored;
  std::optional<QVariantMap> sent;
  p.onSave = [&sent](QVariantMap product) -> QCoro::Task<bool> {
    sent = product;
    co_return true;
  };
  AddProductModal* editor = open(p);
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->state().customOptions().value(0).value("name").toString(), "ระดับความหวาน");
  // The flag arrived as 1 and not true, and the references are absent; neither may count as an
  // edit by the user.
  EXPECT_FALSE(editor->state().hasUnsavedChanges());
  QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
  ASSERT_TRUE(qvtest::waitUntil([&] { return sent.has_value(); }));
  // The editor must pass the gap on. Sending an empty list here would ask for the references to be
  // cleared.
  EXPECT_FALSE(sent->contains("topping_group_ids"));
  EXPECT_TRUE(sent->value("is_available").toBool());
  EXPECT_EQ(sent->value("options").toList().size(), 1);
  // The server keeps references a body does not name.
  EXPECT_EQ(server->scalar("SELECT topping_group_ids FROM products WHERE id = ?", {served.value("id")}).toString(),
            QJsonDocument(QJsonArray::fromVariantList(served.value("topping_group_ids").toList()))
                .toJson(QJsonDocument::Compact));
}

// The answer to onSave is held back by a promise, which keeps the editor in its saving state for
// as long as the test needs to try saving again.
TEST_F(ProductEditorOnServer, ADoubleSaveCallsOnSaveOnceAndFalseKeepsTheEditorOpen) {
  int calls = 0;
  // Held through a shared pointer because QPromise can only be moved, while the callback is copied
  // along with the parameters.
  auto promise = std::make_shared<QPromise<bool>>();
  AddProductModal::Params p;
  p.categories = categories();
  p.onSave = [&calls, promise](QVariantMap) -> QCoro::Task<bool> {
    ++calls;
    QFuture<bool> answer = promise->future();
    co_return co_await answer;
  };
  AddProductModal* editor = open(p);
  ASSERT_NE(editor, nullptr);
  editor->nameField()->setText(QStringLiteral("ต้มยำ"));
  editor->priceField()->setText(QStringLiteral("90"));
  QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
  // The second click and the direct call below try two routes into the save while the first is
  // pending. The direct call matters because a disabled button would swallow the click and hide a
  // missing guard in saveAndClose().
  QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
  qv::startDetached(editor->saveAndClose());
  qvtest::processEvents();
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(editor->saveButton()->isEnabled());
  EXPECT_EQ(editor->saveButton()->text(), QStringLiteral("กำลังบันทึก..."));
  // Finishing the promise resumes the waiting callback with false, the answer for a save that did
  // not succeed.
  promise->start();
  promise->addResult(false);
  promise->finish();
  ASSERT_TRUE(qvtest::waitUntil([&] { return !editor->isSaving(); }));
  // Compares the pointer, so it must be the same editor with its typed values, not a fresh one.
  // Its button has to work again for another try.
  EXPECT_EQ(shown<AddProductModal>(), editor);
  EXPECT_TRUE(editor->saveButton()->isEnabled());
  // Missing fields: only the warning.
  editor->nameField()->clear();
  // The name was cleared while the price stays, so one missing field is enough for the warning;
  // the call count remains at 1.
  QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
  qvtest::processEvents();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(toastText(), QStringLiteral("กรุณากรอกชื่อ หมวดหมู่ และราคาให้ครบ"));
}

// Walks through the views and nested dialogs in the order a user could, grabbing each. Events are
// processed before a grab so that pending layout and painting are in the picture.
TEST_F(ProductEditorOnServer, TheViewsAndBothGroupEditorsAsTheyLook) {
  auto [served, groups] = posProduct(QStringLiteral("ชามะนาว"));
  AddProductModal::Params p;
  p.categories = categories();
  p.product = served;
  p.displayPosition = 11;
  p.onSave = [](QVariantMap) -> QCoro::Task<bool> { co_return true; };
  p.onDelete = [] {};
  AddProductModal* editor = open(p);
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->findChild<QLabel*>("topping_summary_line")->text(), "เปิดใช้งาน 1 กลุ่มท็อปปิ้ง");
  // Lets the stored picture finish loading before a new one is uploaded over it, so a late reply
  // does not disturb the grabs. A failed load is accepted, as the state need only leave Loading.
  qvtest::waitUntil([&] {
    auto* image = editor->findChild<qv::ui::CorsSafeNetworkImage*>("food_picture_image");
    return image && image->state() != qv::ui::CorsSafeNetworkImage::State::Loading;
  });
  // The picture a new upload shows at once, and the editor now counts as changed.
  qvtest::await(editor->uploadProcessed(qv::ui::ProcessedImage{jpeg900(), "tea.jpg", "image/jpeg"}));
  EXPECT_TRUE(editor->state().hasUnsavedChanges());
  qvtest::processEvents();
  qvtest::grab(&window, "product_editor_main");
  addOptionGroup(editor, QStringLiteral("ความเผ็ด"), {QStringLiteral("ไม่เผ็ด"), QStringLiteral("เผ็ดกลาง")});
  editor->setSubView(ProductModalSubView::options);
  qvtest::processEvents();
  qvtest::grab(&window, "product_editor_options");
  editor->setSubView(ProductModalSubView::toppings);
  qvtest::processEvents();
  qvtest::grab(&window, "product_editor_toppings");

  qv::startDetached(editor->openEditToppingGroupModal(0, editor->state().toppingGroups[0]));
  auto* tg = waitShown<AddToppingGroupModal>();
  ASSERT_NE(tg, nullptr);
  qvtest::processEvents();
  qvtest::grab(&window, "product_editor_topping_group");
  // Typing makes "ยกเลิก" ask first.
  tg->nameField()->setText(QStringLiteral("ไข่ทุกแบบ"));
  EXPECT_TRUE(tg->hasUnsavedChanges());
  // Given an index, the dialog opens on that existing choice; without one, as in addChoice, it
  // makes a new one. The price below is therefore already filled in.
  qv::startDetached(tg->openChoiceDialog(0));
  auto* choice = waitShown<ChoiceDialog>();
  ASSERT_NE(choice, nullptr);
  EXPECT_EQ(choice->priceField()->text(), "10");
  qvtest::processEvents();
  qvtest::grab(&window, "product_editor_topping_choice");
  QTest::mouseClick(choice->findChild<QPushButton*>("choice_cancel"), Qt::LeftButton);
  // The choice dialog lies over the group editor, so it has to be gone before the group editor's
  // own cancel button is clicked.
  ASSERT_TRUE(qvtest::waitUntil([&] { return shown<ChoiceDialog>() == nullptr; }));
  QTest::mouseClick(tg->cancelButton(), Qt::LeftButton);
  // The name was changed, so cancelling brings up a question first. The group editor goes away
  // only after it is answered with yes, and the edit is dropped.
  ASSERT_TRUE(qvtest::waitUntil([&] { return window.findChild<QPushButton*>("confirm_yes") != nullptr; }));
  QTest::mouseClick(window.findChild<QPushButton*>("confirm_yes"), Qt::LeftButton);
  ASSERT_TRUE(qvtest::waitUntil([&] { return shown<AddToppingGroupModal>() == nullptr; }));

  editor->setSubView(ProductModalSubView::options);
  qv::startDetached(editor->openEditOptionGroupModal(0, editor->state().optionGroupsLibrary.value(0)));
  auto* og = waitShown<AddOptionGroupModal>();
  ASSERT_NE(og, nullptr);
  qvtest::processEvents();
  qvtest::grab(&window, "product_editor_option_group");
  // Nothing was typed in this editor, so cancelling closes it directly, in contrast to the topping
  // group above.
  QTest::mouseClick(og->findChild<QPushButton*>("group_cancel"), Qt::LeftButton);
  ASSERT_TRUE(qvtest::waitUntil([&] { return shown<AddOptionGroupModal>() == nullptr; }));
}

}  // namespace
