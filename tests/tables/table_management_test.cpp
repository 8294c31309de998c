// The owner's table screen: its rules as tables of cases (mirror rows, zone
// order, QR mode, the form's proposals, labels and dirty test, the listed
// zones, the grid, the NFC payload), then against the local server over
// HTTPS (batches, the one-by-one fallback, a drag under a zone filter, zone
// rename and delete, a refused delete, a refused move, the offline mirror),
// the NFC write through the stand-in writer, and screenshots.
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include "core/start_detached.h"
#include "data/database_helper.h"
#include "nfc_writer/nfc_writer_plugin.h"
#include "data/pos_data_notifier.h"
#include "pos_fixture.h"
#include "quorvane/channel.h"
#include "quorvane/engine.h"
#include "session/preference_store.h"
#include "support/local_server.h"
#include "support/owner_on_server.h"
#include "tables/table_create_sender.h"
#include "tables/table_form_rules.h"
#include "tables/table_form_state.h"
#include "tables/table_management_screen_state.h"
#include "tables/table_mirror.h"
#include "tables/table_nfc_writer.h"
#include "tables/table_order_rules.h"
#include "tables/table_qr_settings.h"
#include "tables/table_selector_grid_state.h"
#include "tables/table_zones.h"
#include "tables/widgets/table_form_modal.h"
#include "tables/widgets/table_management_screen.h"
#include "tables/widgets/table_qr_modal.h"
#include "tables/widgets/table_zone_sheet.h"
#include "ui/app_toast.h"
#include "ui/overlay_card.h"
#include "ui/reorder_ui_widgets.h"
#include "ui/responsive_modal.h"

using qv::tables::TableFormRules;
using qv::tables::TableFormState;
using qv::tables::TableManagementScreen;
using qv::tables::TableMirror;
using qv::tables::TableNfcWriter;
using qv::tables::TableQrSettings;
using qv::tables::TableZones;
using qvtest::LocalServer;
using State = qv::tables::TableManagementScreenState;

namespace {

// A zone or order that is not given leaves its key out of the map, which is not the same as a
// blank one: several rules below treat a missing zone and a zone of blanks differently.
QVariantMap table(const QString& id, const QString& label, QVariant zone = {}, QVariant order = {}) {
  QVariantMap t{{"id", id}, {"label", label}};
  if (zone.isValid()) t.insert("zone", zone);
  if (order.isValid()) t.insert("sort_order", order);
  return t;
}

// The ids are the positions, "0", "1" and so on, so the rows can be told apart even when two
// labels are alike.
QList<QVariantMap> labelled(const QStringList& labels) {
  QList<QVariantMap> out;
  for (int i = 0; i < labels.size(); ++i) out << table(QString::number(i), labels[i]);
  return out;
}

QStringList labels(const QList<QVariantMap>& rows) {
  QStringList out;
  for (const QVariantMap& r : rows) out << r.value("label").toString();
  return out;
}

// The URI of a one-record NDEF message with a URI record, as a reader
// would decode it.
QString ndefUri(const QByteArray& m) {
  // The low three bits of an NDEF header give the kind of type name, where 1 is a well-known type,
  // and the next byte is the type's length, 1 for "U". Other messages give an empty string.
  if (m.size() < 5 || (quint8(m[0]) & 0x07) != 0x01 || m[1] != 1) return {};
  // The short-record flag decides the width of the payload length: one byte when it is set, four
  // bytes with the highest first when it is not. Four bytes 0, 0, 1, 2 would give 258.
  const bool shortRecord = quint8(m[0]) & 0x10;
  qsizetype at = 2;
  quint32 length = 0;
  if (shortRecord) {
    length = quint8(m[at++]);
  } else {
    for (int i = 0; i < 4; ++i) length = (length << 8) | quint8(m[at++]);
  }
  // After the type byte, at stands on the payload, which has to end exactly where the message
  // ends. A second record or stray bytes therefore give an empty result, which the test would
  // notice.
  if (m[at++] != 'U' || at + length != quint32(m.size())) return {};
  static const char* kCodes[] = {"", "http://www.", "https://www.", "http://", "https://"};
  // The payload's first byte stands for a common beginning of the address: 4 puts the https scheme
  // in front of the rest. Codes past this short list are turned away before the array is read.
  const quint8 code = quint8(m[at]);
  if (code > 4) return {};
  return QString::fromUtf8(kCodes[code]) + QString::fromUtf8(m.mid(at + 1));
}

// --------------------------------------------------------------------- rules

TEST(TableManagementRules, MirrorRows) {
  // An invalid order in a case means that the row's sort_order has to be null, so that a table
  // without a place is not taken for the one at 0.
  const struct {
    const char* what;
    QVariantMap in;
    QVariant zone, active, order;
  } cases[] = {
      {"blank zone", table("a", "A", "  "), "ทั่วไป", 1, QVariant()},
      {"missing zone", table("a", "A"), "ทั่วไป", 1, QVariant()},
      {"zone trimmed", table("a", "A", " VIP "), "VIP", 1, QVariant()},
      {"inactive", QVariantMap{{"id", "a"}, {"is_active", false}}, "ทั่วไป", 0, QVariant()},
      {"active as 0 is not false", QVariantMap{{"id", "a"}, {"is_active", 0}}, "ทั่วไป", 1, QVariant()},
      {"order as text", table("a", "A", {}, "3"), "ทั่วไป", 1, 3},
      {"order not a number", table("a", "A", {}, "x"), "ทั่วไป", 1, QVariant()},
      {"order cut", table("a", "A", {}, 2.7), "ทั่วไป", 1, 2},
  };
  for (const auto& c : cases) {
    const std::optional<QVariantMap> r = TableMirror::mirrorRow("b1", c.in);
    ASSERT_TRUE(r) << c.what;
    EXPECT_EQ(r->value("zone"), c.zone) << c.what;
    EXPECT_EQ(r->value("is_active").toInt(), c.active.toInt()) << c.what;
    // Null is compared before the number, because a null value would read as 0 and could pass for
    // a real first place.
    EXPECT_EQ(r->value("sort_order").isNull(), c.order.isNull()) << c.what;
    if (!c.order.isNull()) EXPECT_EQ(r->value("sort_order").toLongLong(), c.order.toLongLong()) << c.what;
    EXPECT_EQ(r->value("brand_id").toString(), "b1");
    // No case here gives a capacity or a status, so 4 and "available" are what the row is filled
    // with.
    EXPECT_EQ(r->value("capacity").toLongLong(), 4);
    EXPECT_EQ(r->value("status").toString(), "available");
  }
  // A table without an id, or with an empty one, gives no row at all, as nothing could find it
  // again in the mirror.
  EXPECT_FALSE(TableMirror::mirrorRow("b1", QVariantMap{{"label", "no id"}}));
  EXPECT_FALSE(TableMirror::mirrorRow("b1", QVariantMap{{"id", ""}}));
  // A fraction is cut, not rounded: 6.9 seats become 6, as an order of 2.7 became 2 above.
  EXPECT_EQ(TableMirror::mirrorRow("b1", QVariantMap{{"id", "a"}, {"capacity", 6.9}})->value("capacity").toLongLong(),
            6);
  // A capacity that is not a number fails the whole mirror write.
  EXPECT_THROW(TableMirror::mirrorRow("b1", QVariantMap{{"id", "a"}, {"capacity", "six"}}), std::runtime_error);
}

TEST(TableManagementRules, ZoneOrderAndQrMode) {
  // Names are trimmed, and what is then empty is dropped. A value that is no list, even a single
  // name, gives an empty order.
  EXPECT_EQ(TableMirror::cleanZoneOrder(QVariantList{" VIP ", "", QVariant(), "ชั้น 2"}), (QStringList{"VIP", "ชั้น 2"}));
  EXPECT_EQ(TableMirror::cleanZoneOrder(QVariant()), QStringList());
  EXPECT_EQ(TableMirror::cleanZoneOrder(QVariant("VIP")), QStringList());
  const struct {
    const char* what;
    QJsonObject body;
    // cached is the mode kept from before. A result without a value means that the answer held an
    // unknown mode, so the caller has nothing to apply.
    std::optional<QString> cached, mode;
  } cases[] = {
      {"upper case is no mode", {{"brand", QJsonObject{{"table_qr_mode", "STATIC"}}}}, std::nullopt, std::nullopt},
      {"nothing anywhere", {{"brand", QJsonObject{}}}, std::nullopt, QString("static")},
      {"nothing, a cached mode", {{"brand", QJsonObject{}}}, QString("rotating"), QString("rotating")},
      {"config qr_mode",
       {{"brand", QJsonObject{{"config", QJsonObject{{"qr_mode", "rotating"}}}}}},
       std::nullopt,
       QString("rotating")},
      {"brand before config",
       {{"brand", QJsonObject{{"table_qr_mode", "static"}, {"config", QJsonObject{{"table_qr_mode", "rotating"}}}}}},
       std::nullopt,
       QString("static")},
      {"the body without brand", {{"table_qr_mode", "rotating"}}, std::nullopt, QString("rotating")},
  };
  // The brand's own field is read before its config, and the body itself serves when it has no
  // brand. The cached mode counts only when the answer names none, and "static" when there is no
  // cached one either.
  for (const auto& c : cases) EXPECT_EQ(TableQrSettings::qrModeFromSettings(c.body, c.cached), c.mode) << c.what;
  postest::PosFixture f;
  auto s = State::create();
  EXPECT_EQ(s->tableQrMode, "rotating");  // before the answer
  EXPECT_FALSE(s->canUseNfc());
  // Writing tags needs both a writer and the static mode: support alone is not enough while the
  // mode is still rotating.
  s->isNfcSupported = true;
  s->applyTableQrMode("static");
  s->isNfcWriteMode = true;
  EXPECT_TRUE(s->nfcWritingOn());
  s->applyTableQrMode("STATIC");
  // "STATIC" is no known mode, so the call changes nothing: the mode stays static and writing
  // stays on.
  EXPECT_TRUE(s->isNfcWriteMode);
  s->applyTableQrMode("rotating");
  // A switch to rotating also ends a write mode that was on, so tapping a table cannot write a tag
  // any more.
  EXPECT_FALSE(s->isNfcWriteMode);
  EXPECT_FALSE(s->canUseNfc());
}

// The prefix and the number are worked out separately. "โต๊ะ 7" and "T-2" give the first one's
// prefix and 7 + 1 = 8; "A2-B20" raises the number to 21 although the prefix proposed is "T-".
TEST(TableManagementRules, ProposedPrefixAndNumber) {
  const struct {
    QStringList labels;
    QString prefix;
    qint64 next;
  } cases[] = {
      {{}, "T-", 1},
      {{"โต๊ะ 7", "T-2"}, "โต๊ะ ", 8},
      {{"t-1"}, "T-", 2},
      {{"T-3", "A2-B20", "VIP"}, "T-", 21},
      {{"โต๊ะ5"}, "โต๊ะ", 6},
      {{"Tx", "T-9"}, "T", 10},
      {{"VIP", "บาร์"}, "T-", 1},
      {{"A0"}, "T-", 1},
      {{"T-99999999999999999999999", "T-4"}, "T-", 5},  // a run past 64 bits counts as 0
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TableFormRules::findDefaultPrefix(labelled(c.labels)), c.prefix) << c.labels.join(",").toStdString();
    EXPECT_EQ(TableFormRules::findNextTableNumber(labelled(c.labels)), c.next) << c.labels.join(",").toStdString();
  }
}

TEST(TableManagementRules, BatchLabelsCountsAndRecords) {
  TableFormState::Opening o;
  o.selectedZone = "ทั้งหมด";
  o.defaultPrefix = "โต๊ะ ";
  // With the form's opening count of five, a start at 13 gives the labels 13 to 17.
  o.nextNumber = 13;
  TableFormState f(o);
  f.isBatch = true;
  EXPECT_EQ(f.batchLabels(), (QStringList{"โต๊ะ 13", "โต๊ะ 14", "โต๊ะ 15", "โต๊ะ 16", "โต๊ะ 17"}));
  EXPECT_EQ(f.saveText(), "บันทึก 5 โต๊ะ");
  // A start that is no number falls back to the number proposed at opening, so the batch begins at
  // 13 again.
  f.startNumberText = " x ";
  EXPECT_EQ(f.batchLabels().first(), "โต๊ะ 13");
  f.prefixText = " T ";
  f.startNumberText = "1";
  f.batchCount = 2;
  EXPECT_EQ(f.batchLabels(), (QStringList{" T 1", " T 2"}));  // the prefix as typed
  // The count stays within 1 and 100: 5 - 10 ends at 1 and 95 + 10 at 100.
  const struct {
    int start, add, result;
  } counts[] = {{5, -10, 1}, {95, 10, 100}, {100, 1, 100}, {1, -1, 1}, {5, 5, 10}};
  for (const auto& c : counts) {
    f.batchCount = c.start;
    f.addToBatchCount(c.add);
    EXPECT_EQ(f.batchCount, c.result) << c.start << "+" << c.add;
  }
  // From here the labels come from the typed list. Commas and line breaks both part them, blanks
  // around them go and empty pieces are dropped, but a label typed twice stays twice.
  f.isAutoNumbering = false;
  const struct {
    QString typed;
    QStringList labels;
  } typed[] = {
      {"A1, A2,,A3", {"A1", "A2", "A3"}},
      {"A1\nA2, A3", {"A1", "A2", "A3"}},
      {",,\n\r\n,", {}},
      {"Corner 1, VIP-1/2, A1, A1", {"Corner 1", "VIP-1/2", "A1", "A1"}},
  };
  for (const auto& c : typed) {
    f.tableListText = c.typed;
    EXPECT_EQ(f.batchLabels(), c.labels) << c.typed.toStdString();
  }
  // Entries: each its own passcode, one zone; a blank zone is the general one.
  f.tableListText = "A1, A2";
  f.zoneText = "  ";
  // The counter makes each drawn passcode different, so "P2" on the second entry shows that one is
  // drawn for each table and not once for the batch.
  int drawn = 0;
  const QList<QVariantMap> entries = f.batchEntries([&] { return QStringLiteral("P%1").arg(++drawn); });
  ASSERT_EQ(entries.size(), 2);
  // The whole map is compared, so an entry with any further key would fail as well.
  EXPECT_EQ(entries[1], (QVariantMap{{"label", "A2"}, {"access_token", "P2"}, {"zone", "ทั่วไป"}}));
  // One table: display position 3 gives display_order 3 and sort_order 2;
  // 0, negatives and letters give neither.
  TableFormState single(o);
  single.labelText = " T-9 ";
  for (const auto& [text, has] : {std::pair{"3", true}, {"0", false}, {"-2", false}, {"abc", false}, {"", false}}) {
    single.sortOrderText = text;
    const QVariantMap r = *single.singleRecord("ZZZZ");
    EXPECT_EQ(r.contains("display_order"), has) << text;
    // Positions are counted from 1 for the user and from 0 in storage, so a typed 3 is stored as
    // 2.
    if (has) EXPECT_EQ(r.value("sort_order").toLongLong(), 2);
    EXPECT_EQ(r.value("label").toString(), "T-9");
    EXPECT_EQ(r.value("access_token").toString(), "ZZZZ");
  }
  single.labelText = "   ";
  EXPECT_FALSE(single.singleRecord("ZZZZ"));
  // An edit shows the table's place in the list (after a delete its
  // sort_order is one past it) and sends a position only when the field
  // was changed; without a place it shows sort_order + 1.
  o.table = QVariantMap{{"id", "t7"}, {"label", "A3"}, {"sort_order", 2}, {"zone", " "}};
  const struct {
    const char* what;
    // Where the table stands in the list, if that is known. Without it the form shows the stored
    // sort_order plus 1, here 2 + 1 = 3.
    std::optional<qint64> place;
    QString typed;  // "" keeps the field as it opened
    QString shown;
    // The position the record must carry, or nothing when the record may hold neither
    // display_order nor sort_order.
    std::optional<qint64> sent;
  } edits[] = {
      {"its place, kept", 2, "", "2", std::nullopt},    {"its place, kept with blanks", 2, " 2 ", "2", std::nullopt},
      {"its place, changed", 2, "1", "2", 1},           {"no place, kept", std::nullopt, "", "3", std::nullopt},
      {"no place, changed", std::nullopt, "5", "3", 5},
  };
  for (const auto& c : edits) {
    o.displayPosition = c.place;
    TableFormState edit(o);
    EXPECT_EQ(edit.initialSortText, c.shown) << c.what;
    EXPECT_EQ(edit.initialZone, "ทั่วไป");
    edit.labelText = "A3x";
    // A case with an empty text leaves the field as it opened. " 2 " is typed but equals the
    // opening value once trimmed, so it counts as unchanged.
    if (!c.typed.isEmpty()) edit.sortOrderText = c.typed;
    const QVariantMap r = *edit.singleRecord({});
    EXPECT_EQ(r.value("id").toString(), "t7");
    EXPECT_EQ(r.value("label").toString(), "A3x");
    // An edit is given no passcode here, and the record then holds a null one and not a newly
    // drawn one.
    EXPECT_TRUE(r.value("access_token").isNull());
    EXPECT_EQ(r.contains("display_order"), c.sent.has_value()) << c.what;
    if (c.sent) {
      EXPECT_EQ(r.value("display_order").toLongLong(), *c.sent) << c.what;
      EXPECT_EQ(r.value("sort_order").toLongLong(), *c.sent - 1) << c.what;
    }
  }
}

// Dirty means that closing the form would lose something typed. A zone alone does not count for
// one table without a label or for an empty typed list, but it does for a numbered batch, which
// already has labels to save.
TEST(TableManagementRules, TheFormsDirtyCases) {
  TableFormState::Opening o;
  o.selectedZone = "บาร์";
  o.defaultPrefix = "โต๊ะ ";
  o.nextNumber = 3;
  const struct {
    const char* what;
    std::function<void(TableFormState&)> change;
    bool dirty;
  } fresh[] = {
      {"nothing", [](TableFormState&) {}, false},
      {"batch tab, proposals kept", [](TableFormState& f) { f.isBatch = true; }, false},
      {"one table, only the zone", [](TableFormState& f) { f.zoneText = "VIP"; }, false},
      {"one table, a label", [](TableFormState& f) { f.labelText = "x"; }, true},
      {"one table, a position", [](TableFormState& f) { f.sortOrderText = "2"; }, true},
      {"batch, the zone",
       [](TableFormState& f) {
         f.isBatch = true;
         f.zoneText = "VIP";
       },
       true},
      {"batch, the count only",
       [](TableFormState& f) {
         f.isBatch = true;
         f.batchCount = 9;
       },
       false},
      {"batch, prefix with blanks only",
       [](TableFormState& f) {
         // The proposed prefix ends in a blank. The two are compared without blanks at the ends,
         // so taking that blank away is no change.
         f.isBatch = true;
         f.prefixText = "โต๊ะ";
       },
       false},
      {"typed list empty",
       [](TableFormState& f) {
         f.isBatch = true;
         f.isAutoNumbering = false;
         f.zoneText = "x";
       },
       false},
      {"typed list",
       [](TableFormState& f) {
         f.isBatch = true;
         f.isAutoNumbering = false;
         f.tableListText = "A";
       },
       true},
  };
  for (const auto& c : fresh) {
    // Each case gets a new form, so that one case's change does not make the next one dirty.
    TableFormState f(o);
    EXPECT_EQ(f.zoneText, "บาร์");
    c.change(f);
    EXPECT_EQ(f.hasUnsavedChanges(), c.dirty) << c.what;
  }
  o.table = QVariantMap{{"id", "1"}, {"label", "A1"}, {"zone", "VIP"}};
  TableFormState edit(o);
  edit.labelText = "A2";
  EXPECT_TRUE(edit.hasUnsavedChanges());
  // Blanks around the label make no difference, as the save trims them too. For an existing table
  // a change of zone alone is enough to be dirty.
  edit.labelText = "  A1 ";
  EXPECT_FALSE(edit.hasUnsavedChanges());
  edit.zoneText = "ในร้าน";
  EXPECT_TRUE(edit.hasUnsavedChanges());
}

TEST(TableManagementRules, ListedZonesAndTheGrid) {
  using Z = QStringList;
  const struct {
    const char* what;
    QList<QVariantMap> tables;
    QStringList order, listed;
  } cases[] = {
      {"nothing", {}, {}, Z{"ทั่วไป"}},
      {"saved order first",
       {table("1", "a", "ชั้น 2"), table("2", "b", "VIP")},
       {"VIP", "ทั่วไป"},
       Z{"VIP", "ทั่วไป", "ชั้น 2"}},
      {"the all filter is no zone", {}, {"ทั้งหมด", " ระเบียง "}, Z{"ระเบียง", "ทั่วไป"}},
      {"blank zones are general", {table("1", "a", " "), table("2", "b")}, {}, Z{"ทั่วไป"}},
  };
  // The saved order leads, the general zone is listed even when no table uses it, and zones found
  // only on tables follow. The name of the all filter is dropped, or it would show as a zone of
  // its own.
  for (const auto& c : cases) EXPECT_EQ(TableZones::storeExistingZones(c.tables, c.order), c.listed) << c.what;
  // Two cells of 128 leave 44 px of 300, and three of 148 leave 56 of 500. The one gap more is 12,
  // so 32 go to the sides. At 100 px one cell remains, and it keeps 100.
  const struct {
    double width;
    int columns;
    double cell;
  } grid[] = {{300, 2, 128}, {500, 3, 148}, {100, 1, 100}};
  for (const auto& g : grid) {
    const State::Geometry geo = State::gridGeometry(g.width, 1.0, false);
    EXPECT_EQ(geo.columns, g.columns) << g.width;
    EXPECT_DOUBLE_EQ(geo.tileWidth, g.cell) << g.width;
    EXPECT_DOUBLE_EQ(geo.tileHeight, 118);
  }
  // The last argument adds 10 px to the tile's height. The middle one is a scale, and going from
  // 1.0 to 2.0 adds 0.4 x 24 = 9.6 px.
  EXPECT_DOUBLE_EQ(State::gridGeometry(500, 1.0, true).tileHeight, 128);
  EXPECT_DOUBLE_EQ(State::gridGeometry(500, 2.0, false).tileHeight, 118 + 0.4 * 24);
  // The third row begins at 164, so each row of the list takes 82 px with its gap.
  EXPECT_EQ(State::listGeometry(500).offsetOf(2), QPointF(0, 164));
}

TEST(TableManagementRules, AZoneMoveTakesTheTablesOfThatZoneOnly) {
  // The five tables cover a zone that is missing, blank, written with blanks around it, on a table
  // without an id, and simply different.
  const QList<QVariantMap> tables{table("1", "a"), table("2", "b", " "), table("3", "c", " VIP "),
                                  table("", "no id", "VIP"), table("4", "d", "ชั้น 2")};
  const struct {
    const char* what;
    // ids are what the server is sent, zones what the whole list reads afterwards, the tables that
    // stayed included. A missing zone reads as an empty text there.
    QString from, to;
    QStringList ids, zones;
  } cases[] = {
      // A blank but present zone is none: those tables stay.
      {"a missing zone is the general one", "ทั่วไป", "VIP", {"1"}, {"VIP", " ", " VIP ", "VIP", "ชั้น 2"}},
      {"zones are trimmed; a table without id moves but is not sent",
       "VIP",
       "ทั่วไป",
       {"3"},
       {"", " ", "ทั่วไป", "ทั่วไป", "ชั้น 2"}},
      {"an unused zone moves nothing", "ระเบียง", "VIP", {}, {"", " ", " VIP ", "VIP", "ชั้น 2"}},
  };
  for (const auto& c : cases) {
    const TableZones::Moved moved = TableZones::movedTables(tables, c.from, c.to);
    // The table without an id changes its zone on the screen but is left out of the ids, as the
    // server could not find it.
    EXPECT_EQ(moved.ids, c.ids) << c.what;
    QStringList zones;
    for (const QVariantMap& t : moved.tables) zones << t.value("zone").toString();
    EXPECT_EQ(zones, c.zones) << c.what;
  }
}

TEST(TableManagementRules, AnUnansweredCreateGoesAgainUnderItsKeyInItsShape) {
  using Sender = qv::tables::TableCreateSender;
  using As = Sender::SentAs;
  const QList<QVariantMap> typed{{{"label", "T-1"}, {"zone", "VIP"}}, {{"label", "T-2"}, {"zone", "VIP"}}};
  // Copies the typed tables and gives them passcodes by position, the way each opening of the form
  // draws its own.
  const auto drawn = [&typed](QStringList passcodes) {
    QList<QVariantMap> out = typed;
    for (qsizetype i = 0; i < out.size(); ++i) out[i].insert("access_token", passcodes.value(i));
    return out;
  };
  const struct {
    const char* what;
    // Whether an answer came for the first send. Only a send left without one is kept for going
    // again.
    bool answered;
    As wentAs;
    QList<QVariantMap> retyped;  // the next opening's, with its own passcodes
    As again;
    // firstKey says that the key of the first send is used again, firstPasscodes that its
    // passcodes replace the newly drawn ones. The server can know the repeat only if both are as
    // they were.
    bool firstKey, firstPasscodes;
  } cases[] = {
      {"a lost batch goes again as a batch", false, As::Batch, drawn({"NEW1", "NEW2"}), As::Batch, true, true},
      {"a lost single goes again as one", false, As::One, drawn({"NEW1", "NEW2"}), As::One, true, true},
      {"an answered create is forgotten", true, As::Batch, drawn({"NEW1", "NEW2"}), As::None, false, false},
      {"other tables typed go as new",
       false,
       As::Batch,
       {{{"label", "T-9"}, {"access_token", "NEW9"}}},
       As::None,
       false,
       false},
  };
  for (const auto& c : cases) {
    Sender sender;
    // typedOf has to leave the passcodes out: the second opening draws others, and the same tables
    // must still be recognised.
    const QVariantMap first = Sender::typedOf(drawn({"AAAA", "BBBB"}));
    QString key = "key-1";
    QList<QVariantMap> sent = drawn({"AAAA", "BBBB"});
    // Nothing has been sent yet, so there is nothing to repeat, and the key and the tables come
    // back as they went in.
    ASSERT_EQ(sender.resendUnanswered(first, key, sent), As::None) << c.what;
    EXPECT_EQ(key, "key-1") << c.what;
    sender.noteAnswer(first, c.answered, sent, c.wentAs);

    QString next = "key-2";
    QList<QVariantMap> retyped = c.retyped;
    // The key and the list are passed to be changed: on a match they come back holding the first
    // send's key and passcodes, otherwise they stay as the new opening made them.
    EXPECT_EQ(sender.resendUnanswered(Sender::typedOf(retyped), next, retyped), c.again) << c.what;
    EXPECT_EQ(next, c.firstKey ? "key-1" : "key-2") << c.what;
    const auto passcodes = [](const QList<QVariantMap>& list) {
      QStringList out;
      for (const QVariantMap& t : list) out << t.value("access_token").toString();
      return out;
    };
    const QStringList expected = c.firstPasscodes ? QStringList{"AAAA", "BBBB"} : passcodes(c.retyped);
    EXPECT_EQ(passcodes(retyped), expected) << c.what;
  }
}

// The web form needs an id, a passcode and a store; lacking one of them, the payload falls back to
// the app's own scheme with what there is. The store is taken from the table first and from the
// screen last.
TEST(TableManagementRules, NfcPayload) {
  const QString web = "https://order.example";
  const struct {
    const char* what;
    QVariantMap t;
    QString screenBrand, payload;
  } cases[] = {
      {"web form, token glued to the id",
       {{"id", "t1"}, {"access_token", "AB12"}, {"brand_id", "b9"}},
       "",
       web + "/shop/b9/table/t1AB12"},
      {"screen's store", {{"id", "t1"}, {"access_token", "AB12"}}, "b1", web + "/shop/b1/table/t1AB12"},
      {"nested store",
       {{"id", "t1"}, {"access_token", "AB12"}, {"brand", QVariantMap{{"id", "b7"}}}},
       "b1",
       web + "/shop/b7/table/t1AB12"},
      {"no token, a blank in the label", {{"id", "t1"}, {"label", "A 2"}}, "b1", "quorvane://table/t1?label=A+2"},
      {"a Thai label",
       {{"id", "t1"}, {"label", "โต๊ะ"}},
       "b1",
       "quorvane://table/t1?label=%E0%B9%82%E0%B8%95%E0%B9%8A%E0%B8%B0"},
      {"nothing but the id", {{"id", "t1"}}, "b1", "quorvane://table/t1?"},
      {"no id", {{"access_token", "AB12"}, {"label", "A&B"}}, "b1", "quorvane://table?token=AB12&label=A%26B"},
      {"no store anywhere", {{"id", "t1"}, {"access_token", "AB12"}}, "", "quorvane://table/t1?token=AB12"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TableNfcWriter::buildTableNfcPayload(c.t, c.screenBrand, web), c.payload) << c.what;
}

// --------------------------------------------------------------- on server

class TableScreenOnServer : public qvtest::OwnerOnServerTest {
 protected:
  // These tests add, move and delete tables on the server. The flag is set in the constructor so
  // that it stands before SetUp runs.
  TableScreenOnServer() { resetServerData = true; }
  void SetUp() override {
    // The screen's fixture empties the stores and the database: it comes
    // before the sign-in.
    f = std::make_unique<postest::PosFixture>();
    OwnerOnServerTest::SetUp();
    // A fatal failure inside the base SetUp returns only from that function, so it has to be asked
    // for here before the server is used.
    if (HasFatalFailure()) return;
    qvtest::pointAppAt(*server);
  }
  // The screen goes before the fixture that owns its window, since deleting the window first would
  // delete the screen with it and closeScreen would delete it again. The writer's handler is
  // cleared so that it does not stay for the next test.
  void TearDown() override {
    closeScreen();
    quorvane::Messenger::instance().setMethodHandler(TableNfcWriter::kNfcChannel, {});
    OwnerOnServerTest::TearDown();
    f.reset();
  }
  void closeScreen() {
    delete screen;
    // Set to null because a test may close the screen itself; TearDown then closes it again, and
    // deleting a null pointer does nothing.
    screen = nullptr;
  }
  State& state() { return screen->state(); }
  void open() {
    screen = new TableManagementScreen(&f->window);
    screen->resize(f->window.size());
    screen->show();
    // An error text ends the wait too, so a failed first load reaches the test's own checks and
    // does not just run out of time.
    ASSERT_TRUE(f->advanceUntil([&] { return state().loadsFinished() > 0 || !state().errorText.isEmpty(); }));
    f->advance(200);
  }
  // Runs a task of the screen's state on the fake clock while the server answers.
  template <typename T>
  void run(QCoro::Task<T> task) {
    bool done = false;
    // The lambda captures nothing and takes the task and the flag as parameters: parameters are
    // kept in the coroutine's frame, while captures would be lost with the lambda object before
    // the task has ended.
    auto wrap = [](QCoro::Task<T> t, bool* flag) -> QCoro::Task<> {
      co_await std::move(t);
      *flag = true;
    };
    qv::startDetached(wrap(std::move(task), &done));
    ASSERT_TRUE(f->advanceUntil([&] { return done; }));
    // The task's end is not the last of it: redraws and toasts follow, and this gives them time
    // before the test looks.
    f->advance(100);
  }
  // Empty when the store has no table of that label, which the tests also use to show that a table
  // is gone.
  QString serverId(const QString& label) {
    return server->scalar("SELECT id FROM tables WHERE brand_id = ? AND label = ?", {brand(), label}).toString();
  }
  QStringList serverOrder() {
    QStringList out;
    // Tables that share a sort_order are put in label order, so the result does not depend on how
    // the database happens to return them.
    for (const QVariantMap& r :
         server->rows("SELECT label FROM tables WHERE brand_id = ? ORDER BY sort_order, label", {brand()}))
      out << r.value("label").toString();
    return out;
  }
  QString serverZone(const QString& label) {
    return server->scalar("SELECT zone FROM tables WHERE brand_id = ? AND label = ?", {brand(), label}).toString();
  }
  // Reads the app's own database, the mirror used offline, and not the server's. The tests compare
  // the two.
  qv::db::Rows local(const QString& sql, const QVariantList& binds = {}) {
    auto database = qvtest::await(qv::DatabaseHelper::instance().database());
    return qvtest::await(database->query(sql, binds));
  }
  QString localZone(const QString& label) {
    return local("SELECT zone FROM tables WHERE brand_id = ? AND label = ?", {brand(), label})
        .value(0)
        .value("zone")
        .toString();
  }
  QString zoneOnScreen(const QString& label) {
    for (const QVariantMap& t : state().tables)
      if (t.value("label").toString() == label) return State::zoneOf(t);
    return {};
  }
  // Empty both when no toast is up and when the current one is another kind of widget.
  QString toastText() const {
    auto* card = qobject_cast<qv::ui::OverlayCard*>(::AppToast::current());
    return card ? card->text() : QString();
  }
  QWidget* modal(const char* name) {
    // A dialog that has been closed can stay in the window's tree for a while, so only a visible
    // one counts as open.
    for (QWidget* w : f->window.findChildren<QWidget*>(QString::fromLatin1(name)))
      if (w->isVisible()) return w;
    return nullptr;
  }
  void standInWriter(const QString& tagFile) {
    // The writer takes the path while it registers, so the variable is set before that and can be
    // taken away straight after. The writes that follow still go to this file.
    qputenv("QV_NFC_TAG_FILE", tagFile.toUtf8());
    // Static, because the plugin is registered through a pointer to it: a local one would be gone
    // when this function returns.
    static quorvane::PluginRegistrar registrar(QStringLiteral("NfcWriterPlugin"));
    NfcWriterPluginRegisterWithRegistrar(reinterpret_cast<QvPluginRegistrarRef>(&registrar));
    qunsetenv("QV_NFC_TAG_FILE");
  }
  std::unique_ptr<postest::PosFixture> f;
  TableManagementScreen* screen = nullptr;
};

TEST_F(TableScreenOnServer, ABatchOfFiveAppearsInThePosPickerAndAFallbackCountsWhatWasTaken) {
  open();
  ASSERT_EQ(state().tables.size(), 10);
  TableFormState::Opening o;
  o.selectedZone = state().selectedZone;
  o.defaultPrefix = state().findDefaultPrefix();
  o.nextNumber = state().findNextTableNumber();
  EXPECT_EQ(o.defaultPrefix, "T-");  // A1..G4 match none of the prefixes
  TableFormState form(o);
  form.isBatch = true;
  form.prefixText = "T-";
  form.startNumberText = "1";
  // Built once and kept, so the second send carries the same passcodes as the first. New ones
  // under the same key are refused, as the third send shows.
  const QList<QVariantMap> batch = form.batchEntries([&] { return state().generatePasscode(); });
  run(state().saveBatchTables(batch, "batch-1"));
  EXPECT_EQ(toastText(), State::kBatchSavedPrefix + "5 โต๊ะ");
  ASSERT_EQ(state().tables.size(), 15);
  // The POS picker reads /pos/init: the five stand after the ten, in the
  // general zone.
  const auto init =
      server->get("/api/pos/init", server->login(server->ownerEmail(), server->passwords().owner), brand());
  QList<QVariantMap> served;
  for (const QJsonValue& v : init.json.value("tables").toArray()) served << v.toObject().toVariantMap();
  qv::tables::TableSelectorGridContentState picker;
  // The picker is filled from the server's answer and not from the screen's list, so it shows what
  // a till would get.
  picker.open(qv::TableSelectorData{served, {}, false, init.json.value("table_zone_order").toVariant().toStringList()});
  picker.selectedZone = "ทั่วไป";
  EXPECT_EQ(labels(picker.visibleTables()), (QStringList{"T-1", "T-2", "T-3", "T-4", "T-5"}));
  // Sent again with the same key (an answer lost): no twins.
  run(state().saveBatchTables(batch, "batch-1"));
  EXPECT_EQ(toastText(), State::kBatchSavedPrefix + "5 โต๊ะ");
  // The screen reports success for the repeated send as well, so only the count on the server can
  // show that no second set was made.
  EXPECT_EQ(server->scalar("SELECT COUNT(*) FROM tables WHERE brand_id = ? AND label LIKE 'T-%'", {brand()}).toInt(),
            5);
  // The key with other passcodes is refused, and the tables are not sent
  // one by one in its place.
  run(state().saveBatchTables(form.batchEntries([&] { return state().generatePasscode(); }), "batch-1"));
  EXPECT_EQ(toastText(), State::kSaveFailed);
  EXPECT_EQ(server->scalar("SELECT COUNT(*) FROM tables WHERE brand_id = ? AND label LIKE 'T-%'", {brand()}).toInt(),
            5);

  // The batch path refused with 404: one by one, two of five refused.
  ASSERT_TRUE(server->setFault("POST", "/api/tables", 404, 1));
  QList<QVariantMap> entries;
  // The two labels of 101 characters are the ones the server refuses. They stand between good
  // ones, so the count of 3 also shows that a refusal does not end the run.
  for (const QString& l : {QString("X1"), QString(101, 'y'), QString("X2"), QString(101, 'z'), QString("X3")})
    entries << QVariantMap{{"label", l}, {"access_token", state().generatePasscode()}, {"zone", "ระเบียง"}};
  run(state().saveBatchTables(entries));
  // Only the beginning is compared, since the text may go on after the number of tables taken.
  EXPECT_TRUE(toastText().startsWith(State::kBatchSavedPrefix + "3 โต๊ะ")) << toastText().toStdString();
  EXPECT_EQ(server->scalar("SELECT COUNT(*) FROM tables WHERE brand_id = ? AND zone = 'ระเบียง'", {brand()}).toInt(), 3);
}

TEST_F(TableScreenOnServer, ASaveAtAPositionAndARefusedSaveOrDelete) {
  open();
  // Second place in the list is sent as 2 and stored as 1, which puts P1 between A1 and A2, on the
  // server and in the screen's own sorting.
  QVariantMap record{{"label", "P1"},
                     {"access_token", state().generatePasscode()},
                     {"zone", "ในร้าน"},
                     {"display_order", 2},
                     {"sort_order", 1}};
  run(state().saveTableData(record, "one"));
  EXPECT_EQ(serverOrder().mid(0, 3), (QStringList{"A1", "P1", "A2"}));
  EXPECT_EQ(labels(state().sortedAllTables()).mid(0, 3), (QStringList{"A1", "P1", "A2"}));
  // 200 with "success": false is no save.
  ASSERT_TRUE(server->setFault("POST", "/api/tables", 500, 1));
  run(state().saveTableData(QVariantMap{{"label", "P2"}, {"access_token", "QQQQ"}, {"zone", "x"}}));
  EXPECT_EQ(toastText(), State::kSaveFailed);
  // A table with an unpaid bill stays, and the screen says so.
  const auto order = server->customerOrder(
      server->tableAccessToken(brand(), "A1"),
      QJsonArray{QJsonObject{
          {"product_id", server->scalar("SELECT id FROM products WHERE brand_id = ? LIMIT 1", {brand()}).toString()},
          {"quantity", 1}}});
  // Any answer from 200 to 299 will do. Without the unpaid order, the delete below would go
  // through and show nothing.
  ASSERT_EQ(order.status / 100, 2);
  run(state().deleteTable(serverId("A1")));
  EXPECT_EQ(toastText(), State::kDeleteHasBill);
  EXPECT_FALSE(serverId("A1").isEmpty());
  // Any other refusal says only that it failed.
  ASSERT_TRUE(server->setFault("DELETE", "/api/tables", 500, 1));
  run(state().deleteTable(serverId("P1")));
  EXPECT_EQ(toastText(), State::kDeleteFailed);
  EXPECT_FALSE(serverId("P1").isEmpty());
  // The server was told to fail one request, which the delete before used up, so the same call now
  // works.
  run(state().deleteTable(serverId("P1")));
  EXPECT_EQ(toastText(), State::kDeleted);
  EXPECT_TRUE(serverId("P1").isEmpty());
  // P1 came and went and A1 was kept, so the ten tables of the start are left.
  EXPECT_EQ(state().tables.size(), 10);
}

// After a delete the stored sort orders have a gap; the edit form shows a
// table's place in the list, and a save that leaves the field alone keeps
// the table where it stands.
TEST_F(TableScreenOnServer, ARenameAfterADeleteKeepsTheTablesPlace) {
  open();
  run(state().deleteTable(serverId("A2")));
  ASSERT_TRUE(serverId("A2").isEmpty());
  ASSERT_EQ(serverOrder().mid(0, 3), (QStringList{"A1", "A3", "A4"}));
  const auto serverSortOrder = [&](const QString& label) {
    return server->scalar("SELECT sort_order FROM tables WHERE brand_id = ? AND label = ?", {brand(), label})
        .toLongLong();
  };
  // Taken after the delete and before the edits. If a rename sent a position, the tables would be
  // numbered anew and this value would change.
  const qint64 a4Before = serverSortOrder("A4");
  // An empty position leaves the field as it opened; shown is what it must hold then. A failed
  // ASSERT in here leaves the lambda only, so the test goes on with the next edit.
  const auto edit = [&](const QString& label, const QString& newLabel, const QString& position, const QString& shown) {
    std::optional<QVariantMap> row;
    for (const QVariantMap& t : state().tables)
      if (t.value("label").toString() == label) row = t;
    ASSERT_TRUE(row) << label.toStdString();
    screen->openTableFormModal(row);
    f->advance(300);
    auto* form = static_cast<qv::tables::TableFormModal*>(modal("table_form"));
    ASSERT_NE(form, nullptr);
    auto* field = form->findChild<QLineEdit*>("table_form_sort_order");
    EXPECT_EQ(field->text(), shown) << label.toStdString();
    form->findChild<QLineEdit*>("table_form_label")->setText(newLabel);
    if (!position.isEmpty()) field->setText(position);
    // The save ends with one bump of the POS's data, whether or not it
    // placed the table.
    const int bumps = qv::PosDataNotifier::versionNotifier().value();
    form->save();
    ASSERT_TRUE(f->advanceUntil([&] { return qv::PosDataNotifier::versionNotifier().value() > bumps; }));
    f->advance(200);
  };
  // With A2 gone, A3 is the second table of the list, so the form shows 2 whatever its stored
  // number is.
  edit("A3", "A3x", "", "2");
  EXPECT_EQ(serverOrder().mid(0, 3), (QStringList{"A1", "A3x", "A4"}));
  EXPECT_EQ(labels(state().sortedAllTables()).mid(0, 3), (QStringList{"A1", "A3x", "A4"}));
  EXPECT_EQ(serverSortOrder("A4"), a4Before);  // nothing was reordered
  // A changed field still places the table.
  edit("A4", "A4", "1", "3");
  EXPECT_EQ(serverOrder().mid(0, 3), (QStringList{"A4", "A1", "A3x"}));
}

// The screen offers the table QR codes its subtitle names: an edit opens
// the table's QR dialog, over the form, on the page blurred under its veil;
// the dialog keeps 20 px at the sides and glides when a keyboard covers the
// window.
TEST_F(TableScreenOnServer, AnEditOpensTheTablesQrDialogOverTheBlurredPage) {
  open();
  std::optional<QVariantMap> row;
  for (const QVariantMap& t : state().tables)
    if (t.value("label").toString() == "A1") row = t;
  ASSERT_TRUE(row);
  screen->openTableFormModal(row);
  f->advance(300);
  QWidget* form = modal("table_form");
  ASSERT_NE(form, nullptr);
  // The energy of the picture's edges (squared steps from one pixel to the
  // next) on the left of the window, where neither dialog lies: a blur of
  // radius 8 takes nearly all of it, a veil only its own share.
  const auto roughness = [](const QImage& img) {
    // Squares make sharp edges count for far more than soft ones: one step of 10 gives 100, ten
    // steps of 1 give 10. The 40 rows at the top and at the bottom are left out.
    qint64 sum = 0;
    for (int y = 40; y < img.height() - 40; ++y)
      for (int x = 1; x < 300; ++x) {
        const int d = qGray(img.pixel(x, y)) - qGray(img.pixel(x - 1, y));
        sum += d * d;
      }
    return sum;
  };
  // Measured with the form already open, so the QR dialog is the one thing that differs between
  // the two pictures.
  const qint64 before = roughness(f->window.grab().toImage());
  auto* button = form->findChild<QPushButton*>("table_form_qr");
  ASSERT_NE(button, nullptr);
  button->click();
  f->advance(300);
  qv::tables::TableQrModal* qr = nullptr;
  for (auto* w : f->window.findChildren<qv::tables::TableQrModal*>())
    if (w->isVisible()) qr = w;
  ASSERT_NE(qr, nullptr);
  const auto& in = qr->state().inputs();
  EXPECT_EQ(in.tableLabel, "A1");
  EXPECT_EQ(in.tableId, serverId("A1"));
  EXPECT_EQ(in.brandId, brand());
  EXPECT_EQ(in.qrMode, "static");
  EXPECT_EQ(in.tokens, QStringList{server->tableAccessToken(brand(), "A1")});
  EXPECT_FALSE(in.bearerToken.isEmpty());
  EXPECT_EQ(in.shopName, server->scalar("SELECT name FROM brands WHERE id = ?", {brand()}).toString());
  // The address ends with the table's id, without the passcode after it, unlike the one written to
  // a tag.
  EXPECT_TRUE(qr->state().orderUrl().endsWith("/shop/" + brand() + "/table/" + serverId("A1")))
      << qr->state().orderUrl().toStdString();

  auto* dialog = qv::ui::ResponsiveModal::of(qr);
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->hasBackdrop());
  // Under the veil (70 % black) the sharp page would keep 0.3 squared of
  // that energy.
  const qint64 after = roughness(f->window.grab().toImage());
  EXPECT_GT(before, 0);
  // A veil alone leaves 0.3 x 0.3 = 0.09 of the energy. The limit is a quarter of that, about 2 %,
  // which the page can fall below only if it is blurred as well.
  EXPECT_LT(after, before * 0.09 / 4) << before << " " << after;
  EXPECT_EQ(dialog->currentPadding(), QMarginsF(20, 0, 20, 0));
  // A keyboard of 300 px is played by setting the insets. After 50 ms the padding must be on its
  // way, after 150 ms at its end, so a jump fails as much as a missing move.
  dialog->setViewInsets(QMargins(0, 0, 0, 300));
  f->advance(50);
  const double mid = dialog->currentPadding().bottom();
  EXPECT_GT(mid, 0);
  EXPECT_LT(mid, 300);
  f->advance(100);
  EXPECT_EQ(dialog->currentPadding(), QMarginsF(20, 0, 20, 300));
  qvtest::grab(&f->window, "table_management_qr_dialog");

  // Closing it returns to the form, unchanged.
  qv::ui::ResponsiveModal::finish(qr);
  f->advance(300);
  // The same widget, not just a form of that name: the QR dialog was laid over it, and what was
  // typed there is still in place.
  EXPECT_EQ(modal("table_form"), form);
  qv::ui::ResponsiveModal::finish(form);
  f->advance(300);
}

// A tile is kept over a reload while its label and zone stay; a tap then
// opens the table as the reload brought it, not as the tile was made (a
// passcode another device drew would otherwise be shown and saved back).
TEST_F(TableScreenOnServer, ATapOnAKeptTileOpensTheTableAsItWasLoadedLast) {
  open();
  const auto tile = [&]() -> QWidget* {
    for (QWidget* w : screen->findChildren<QWidget*>("table_grid_card"))
      if (w->accessibleName() == QStringLiteral("โต๊ะ A1") && w->isVisible()) return w;
    return nullptr;
  };
  // The QPointer turns null if the tile is deleted, so a new tile that happened to get the same
  // memory could not pass for the old one.
  QPointer<QWidget> before = tile();
  ASSERT_TRUE(before);
  const QString owner = server->login(server->ownerEmail(), server->passwords().owner);
  const QString fresh = state().generatePasscode();
  // Passcodes are drawn at random. If the new one were the old one, the last check would prove
  // nothing.
  ASSERT_NE(fresh, server->tableAccessToken(brand(), "A1"));
  // Label and zone are sent as they are and only the passcode changes. A change of either would
  // have the tile made anew, and this case would not come up.
  const QJsonObject body{{"id", serverId("A1")}, {"label", "A1"}, {"zone", serverZone("A1")}, {"access_token", fresh}};
  ASSERT_EQ(server->post("/api/tables", body, owner, brand()).status, 200);
  ASSERT_EQ(server->tableAccessToken(brand(), "A1"), fresh);
  run(state().fetchTablesData());
  ASSERT_EQ(tile(), before.data()) << "the tile was made again: the case is not shown";
  QTest::mouseClick(before, Qt::LeftButton);
  f->advance(300);
  QWidget* form = modal("table_form");
  ASSERT_NE(form, nullptr);
  form->findChild<QPushButton*>("table_form_qr")->click();
  f->advance(300);
  qv::tables::TableQrModal* qr = nullptr;
  for (auto* w : f->window.findChildren<qv::tables::TableQrModal*>())
    if (w->isVisible()) qr = w;
  ASSERT_NE(qr, nullptr);
  // The form and its QR dialog got the table as the reload brought it, although the tile they were
  // opened from is older.
  EXPECT_EQ(qr->state().inputs().tokens, QStringList{fresh});
  qv::ui::ResponsiveModal::finish(qr);
  f->advance(300);
  qv::ui::ResponsiveModal::finish(form);
  f->advance(300);
}

// The form's save sent again with its key after the table it made was
// deleted (from another device): not a success, and the screen says why.
TEST_F(TableScreenOnServer, ASaveSentAgainAfterItsTableWasDeletedSaysSo) {
  open();
  const QVariantMap record{{"label", "R1"}, {"access_token", state().generatePasscode()}, {"zone", "ในร้าน"}};
  run(state().saveTableData(record, "form-r1"));
  EXPECT_EQ(toastText(), State::kSaved);
  const QString id = serverId("R1");
  ASSERT_FALSE(id.isEmpty());
  const QString owner = server->login(server->ownerEmail(), server->passwords().owner);
  // Sent straight to the server, past the app, so the screen does not learn of it and still holds
  // the record as saved.
  ASSERT_EQ(server->request("DELETE", "/api/tables?id=" + id, {}, owner, brand()).status, 200);
  // The same record under the same key. The server knows the key but its table is gone, so it must
  // neither make a new one nor let the screen say it was saved.
  run(state().saveTableData(record, "form-r1"));
  EXPECT_EQ(toastText(), State::kSaveGone);
  EXPECT_TRUE(serverId("R1").isEmpty());
}

// The form closes on save, so the answer lost to a cut connection leaves a
// retry only to a new opening, which draws new passcodes: the same tables
// typed again must go as first sent, under the first key, and be booked once.
TEST_F(TableScreenOnServer, TablesWhoseAnswerWasLostAndAreTypedAgainAreMadeOnce) {
  open();
  using Typing = std::function<void(qv::tables::TableFormModal&)>;
  struct Case {
    const char* what;
    Typing type;
    QStringList labels;
    QString saved;
    // Left empty when the tables are typed the same way again; an empty function tests as false,
    // which the choice further down uses.
    Typing retype = nullptr;  // how it is typed again, when not as at first
  };
  const auto oneTable = [](const QString& label) {
    // The label is captured by value, since the returned function is called long after the
    // reference it came from may have ended.
    return
        [label](qv::tables::TableFormModal& form) { form.findChild<QLineEdit*>("table_form_label")->setText(label); };
  };
  const auto batch = [](const QString& list) {
    return [list](qv::tables::TableFormModal& form) {
      form.setBatch(true);
      form.setAutoNumbering(false);
      form.findChild<QPlainTextEdit*>("table_form_list")->setPlainText(list);
    };
  };
  // Typed again the other way, the tables go as the unanswered send went.
  const QList<Case> cases{
      {"one table", oneTable("โต๊ะริมหน้าต่าง 1"), {"โต๊ะริมหน้าต่าง 1"}, State::kSaved},
      {"a batch",
       batch("ระเบียง 1, ระเบียง 2, ระเบียง 3"),
       {"ระเบียง 1", "ระเบียง 2", "ระเบียง 3"},
       State::kBatchSavedPrefix + "3 โต๊ะ"},
      {"one table, typed again as a batch of one", oneTable("ริมสระ 1"), {"ริมสระ 1"}, State::kSaved, batch("ริมสระ 1")},
      {"a batch of one, typed again as one table",
       batch("ริมสระ 2"),
       {"ริมสระ 2"},
       State::kBatchSavedPrefix + "1 โต๊ะ",
       oneTable("ริมสระ 2")},
  };
  const auto count = [&](const QString& label) {
    return server->scalar("SELECT COUNT(*) FROM tables WHERE brand_id = ? AND label = ?", {brand(), label}).toInt();
  };
  for (const Case& c : cases) {
    const auto typeAndSave = [&](const Typing& type) {
      screen->openTableFormModal();
      f->advance(300);
      auto* form = static_cast<qv::tables::TableFormModal*>(modal("table_form"));
      ASSERT_NE(form, nullptr) << c.what;
      type(*form);
      f->advance(100);
      form->save();
    };
    // Booked, then the connection cut before the answer (and the network
    // layer's own second send cut too).
    ASSERT_TRUE(server->setFault("POST", "/api/tables", 0, 8));
    typeAndSave(c.type);
    ASSERT_TRUE(f->advanceUntil([&] { return toastText() == State::kSaveFailed; })) << c.what;
    // Takes away the cuts that were not used up, so the second send gets its answer.
    ASSERT_TRUE(server->setFault("POST", "/api/tables", 0, 0));
    // The table is already made although the screen has just reported a failure, which is why
    // sending it as new would make a twin.
    for (const QString& l : c.labels) ASSERT_EQ(count(l), 1) << c.what << " " << l.toStdString();
    f->advance(400);
    // Counted before the second save, so the wait below ends on a load that this save brought and
    // not on an earlier one.
    const int loads = state().loadsFinished();
    typeAndSave(c.retype ? c.retype : c.type);
    ASSERT_TRUE(f->advanceUntil([&] { return state().loadsFinished() > loads && !state().isLoading; })) << c.what;
    // The toast follows the first send's shape, not the second typing: a table first saved alone
    // and typed again as a batch of one still ends with the message for one table.
    EXPECT_EQ(toastText(), c.saved) << c.what;
    for (const QString& l : c.labels) {
      EXPECT_EQ(count(l), 1) << c.what << " " << l.toStdString();
      int shown = 0;
      // Each match adds 1, so 1 means that the table is on the screen and is there once.
      for (const QVariantMap& t : state().tables) shown += t.value("label").toString() == l;
      EXPECT_EQ(shown, 1) << c.what << " " << l.toStdString();
    }
  }
}

// A reload that lands while a tile is held (begun by a save just before)
// shows the server's order; the drag's end then stores the drag's order,
// and the screen shows what was stored, not the order the reload brought.
TEST_F(TableScreenOnServer, AReloadLandingDuringADragLeavesTheScreenInTheOrderTheDropStored) {
  open();
  const QString a1 = serverId("A1"), a3 = serverId("A3");
  state().beginDrag(a1);
  f->advance(200);
  // A1 is dragged onto A3 and takes its place, which turns A1, A2, A3 into A2, A3, A1. So far this
  // is on the screen only; the server is told when the drag ends.
  ASSERT_TRUE(state().liveReorderTable(a1, a3, state().visibleTables()));
  ASSERT_EQ(labels(state().sortedAllTables()).mid(0, 3), (QStringList{"A2", "A3", "A1"}));
  // The reload brings the server's old order in the middle of the drag. endDrag must go by the
  // order the drag made and not by the list it finds now.
  run(state().fetchTablesData());
  state().endDrag();
  ASSERT_TRUE(f->advanceUntil([&] { return serverOrder().mid(0, 3) == QStringList{"A2", "A3", "A1"}; }));
  f->advance(200);
  // The whole list is compared, not just the three tables that moved, so a table put out of place
  // elsewhere would show too.
  EXPECT_EQ(labels(state().sortedAllTables()), serverOrder());
  EXPECT_EQ(labels(state().visibleTables()), serverOrder());
}

// The zone sheet opened while a save's reload is still on its way: the
// reload lands under the open sheet, which then shows the new table in its
// zone with the zone's count, ready to be moved.
TEST_F(TableScreenOnServer, AReloadLandingUnderTheOpenZoneSheetShowsInIt) {
  open();
  const QString zone = State::zoneOf(state().tables.first());
  const int before = state().tablesInZone(zone);
  const int loads = state().loadsFinished();
  // Not waited for, so that the sheet opens while the save and its reload are still on their way.
  qv::startDetached(state().saveTableData(
      QVariantMap{{"label", "ริมสระ 1"}, {"access_token", state().generatePasscode()}, {"zone", zone}}, "pool-1"));
  screen->openUnifiedZoneModal();
  QWidget* sheet = modal("table_zone_sheet");
  ASSERT_NE(sheet, nullptr);
  ASSERT_TRUE(f->advanceUntil([&] { return state().loadsFinished() > loads && !state().isLoading; }));
  f->advance(300);
  const QString id = serverId("ริมสระ 1");
  ASSERT_FALSE(id.isEmpty());
  QWidget* chip = nullptr;
  QWidget* card = nullptr;
  // The chips and cards carry their table and zone as properties, so they are found by what they
  // stand for and not by their text.
  for (QWidget* c : sheet->findChildren<QWidget*>("table_zone_table_chip"))
    if (c->property("table_id").toString() == id) chip = c;
  for (QWidget* c : sheet->findChildren<QWidget*>("table_zone_card"))
    if (c->property("zone").toString() == zone) card = c;
  ASSERT_NE(card, nullptr);
  EXPECT_NE(chip, nullptr) << "the new table is missing from the open sheet";
  // A failed EXPECT does not stop the test, so the pointer is checked again before it is used.
  EXPECT_TRUE(chip && card->isAncestorOf(chip));
  QStringList texts;
  for (QLabel* l : card->findChildren<QLabel*>()) texts << l->text();
  // One table more than before the save: the count on the zone's card has to follow the reload as
  // well as the chip.
  EXPECT_TRUE(texts.contains(QStringLiteral("%1 โต๊ะ").arg(before + 1))) << texts.join('|').toStdString();
  qv::ui::ResponsiveModal::finish(sheet);
  f->advance(400);
}

TEST_F(TableScreenOnServer, ADragUnderAZoneFilterKeepsTheOtherTablesInPlace) {
  open();
  state().selectZone("สวนหน้าร้าน");
  f->advance(50);
  const QList<QVariantMap> visible = state().visibleTables();
  ASSERT_EQ(labels(visible), (QStringList{"G1", "G2", "G3", "G4"}));
  const QString g4 = serverId("G4"), g1 = serverId("G1"), g2 = serverId("G2");
  state().beginDrag(g4);
  f->advance(200);
  // Only the four tables of the zone are handed in. G4 takes G1's place among them, and the six A
  // tables, which the filter hides, have to keep theirs.
  ASSERT_TRUE(state().liveReorderTable(g4, g1, visible));
  EXPECT_FALSE(state().liveReorderTable(g4, g2, state().visibleTables()));  // within 160 ms
  // Another 200 ms pass, so the next refusal comes from the repeated target and no longer from the
  // 160 ms between two live moves.
  f->advance(200);
  EXPECT_FALSE(state().liveReorderTable(g4, g1, state().visibleTables()));  // the same target again
  state().endDrag();
  // G4 becomes the seventh table, index 6, right behind the six A tables. If the visible places
  // were stored as they are, it would land at 0.
  ASSERT_TRUE(f->advanceUntil([&] { return serverOrder().indexOf("G4") == 6; }));
  const QStringList expected{"A1", "A2", "A3", "A4", "A5", "A6", "G4", "G1", "G2", "G3"};
  EXPECT_EQ(serverOrder(), expected);
  f->advance(200);
  QStringList mirrored;
  for (const QVariantMap& r : local("SELECT label FROM tables WHERE brand_id = ? ORDER BY sort_order", {brand()}))
    mirrored << r.value("label").toString();
  EXPECT_EQ(mirrored, expected);
  // A drag without a live move sends nothing.
  const QString before = server->serverLog();
  state().beginDrag(g1);
  state().endDrag();
  f->advance(300);
  // The server's log is the witness here: no further request for the tables means that nothing was
  // sent, which a look at the order could not tell.
  EXPECT_EQ(server->serverLog().count("/api/tables"), before.count("/api/tables"));
}

TEST_F(TableScreenOnServer, ZoneRenameRefusedEndsOnTheServersZonesAndADeletedZonesTablesGoToGeneral) {
  open();
  const QString token = server->login(server->ownerEmail(), server->passwords().owner);
  // Asked of the server itself, since the zone order on the screen is one of the things under
  // test.
  const auto serverZoneOrder = [&] {
    return server->get("/api/tables", token, brand()).json.value("zone_order").toVariant().toStringList();
  };
  // Refused: by the server, or because a table of the zone was deleted on
  // another device (the move names it). Neither leaves the new name behind
  // as an empty zone.
  const struct {
    const char* what;
    std::function<void()> refuse;
  } refusals[] = {
      {"the server refuses", [&] { ASSERT_TRUE(server->setFault("POST", "/api/tables", 500, 1)); }},
      {"a table deleted elsewhere",
       [&] {
         // The app still lists A6 in the zone, so the move names a table the server no longer has.
         // The later checks use other tables, as A6 does not come back.
         ASSERT_EQ(server->request("DELETE", "/api/tables?id=" + serverId("A6"), {}, token, brand()).status, 200);
       }},
  };
  for (const auto& c : refusals) {
    c.refuse();
    // The name is in three places, the screen, the mirror and the server, and in the zone order
    // besides. After a refusal all of them must still have the old one.
    run(state().renameZone("ในร้าน", "ชั้นล่าง"));
    EXPECT_TRUE(toastText().startsWith(State::kZoneMoveFailedPrefix)) << c.what << ": " << toastText().toStdString();
    EXPECT_EQ(zoneOnScreen("A1"), "ในร้าน") << c.what;
    EXPECT_EQ(localZone("A1"), "ในร้าน") << c.what;
    EXPECT_EQ(serverZone("A1"), "ในร้าน") << c.what;
    EXPECT_FALSE(serverZoneOrder().contains("ชั้นล่าง")) << c.what;
    EXPECT_FALSE(state().zoneOrder.contains("ชั้นล่าง")) << c.what;
    EXPECT_FALSE(state().storeExistingZones().contains("ชั้นล่าง")) << c.what;
  }
  // A refused zone delete keeps the zone, its tables and its place.
  ASSERT_TRUE(server->setFault("POST", "/api/tables", 500, 1));
  run(state().deleteZone("สวนหน้าร้าน"));
  EXPECT_TRUE(toastText().startsWith(State::kZoneMoveFailedPrefix)) << toastText().toStdString();
  EXPECT_EQ(serverZone("G1"), "สวนหน้าร้าน");
  EXPECT_TRUE(state().zoneOrder.contains("สวนหน้าร้าน"));

  // The one refusal was used up, so the same delete now goes through.
  run(state().deleteZone("สวนหน้าร้าน"));
  EXPECT_EQ(toastText(), "ลบโซน \"สวนหน้าร้าน\" เรียบร้อยแล้ว");
  // Deleting a zone keeps its tables: they move to the general zone, on the server and in the
  // mirror.
  for (const QString& g : {"G1", "G2", "G3", "G4"}) {
    EXPECT_EQ(serverZone(g), "ทั่วไป") << g.toStdString();
    EXPECT_EQ(localZone(g), "ทั่วไป") << g.toStdString();
  }
  EXPECT_FALSE(state().zoneOrder.contains("สวนหน้าร้าน"));
  // The general zone takes in the tables of deleted ones, so it cannot be deleted itself.
  run(state().deleteZone("ทั่วไป"));
  EXPECT_EQ(toastText(), State::kCannotDeleteGeneral);
  run(state().renameZone("ในร้าน", "ชั้นล่าง"));
  EXPECT_EQ(serverZone("A3"), "ชั้นล่าง");
  EXPECT_EQ(toastText(), "เปลี่ยนชื่อโซนเป็น \"ชั้นล่าง\" เรียบร้อยแล้ว");
  // The all filter is never a zone.
  run(state().addNewZone("ทั้งหมด"));
  EXPECT_EQ(toastText(), State::zoneExists("ทั้งหมด"));
  EXPECT_FALSE(state().zoneOrder.contains("ทั้งหมด"));
}

TEST_F(TableScreenOnServer, AMoveBothRequestsRefusedPutsScreenAndMirrorBack) {
  open();
  const QString a1 = serverId("A1");
  // Two refusals, because a move that is refused is tried with a second request. With one, that
  // second try would work and nothing would have to be put back.
  ASSERT_TRUE(server->setFault("POST", "/api/tables", 500, 2));
  // Starts as true, so the false below can only come from the task.
  bool moved = true;
  // run drops a task's result, so this wrapper writes it through a pointer. It takes all it needs
  // as parameters, for the same reason as the wrapper in run.
  auto job = [](State* s, QString id, bool* out) -> QCoro::Task<> {
    auto m = s->assignTableToZone(id, "VIP");
    *out = co_await std::move(m);
  };
  run(job(&state(), a1, &moved));
  EXPECT_FALSE(moved);
  EXPECT_EQ(zoneOnScreen("A1"), "ในร้าน");
  EXPECT_EQ(localZone("A1"), "ในร้าน");
  EXPECT_TRUE(toastText().startsWith(State::kZoneMoveFailedPrefix));
  // Both refusals are used up, so the same move now reaches the server and the mirror.
  run(job(&state(), a1, &moved));
  EXPECT_TRUE(moved);
  EXPECT_EQ(serverZone("A1"), "VIP");
  EXPECT_EQ(localZone("A1"), "VIP");
  // Onto its own zone: nothing, no toast.
  ::AppToast::hide();
  // The old toast is hidden and given time to go; otherwise the empty text expected below could
  // not tell a new toast from the last one.
  f->advance(500);
  run(job(&state(), a1, &moved));
  // A table that is already in the zone counts as moved, so a drop onto its own zone is not
  // reported as a failure.
  EXPECT_TRUE(moved);
  EXPECT_TRUE(toastText().isEmpty());
}

TEST_F(TableScreenOnServer, OfflineAfterALoadTheMirrorOpensWithTheCachedZoneOrder) {
  open();
  run(state().saveReorderedZones({"สวนหน้าร้าน", "ในร้าน"}));
  EXPECT_EQ(toastText(), State::kZoneOrderSaved);
  // A full load after the change, so that the mirror and the cached zone order are written before
  // the server goes.
  run(state().fetchTablesData());
  closeScreen();
  server->stop();
  open();
  EXPECT_TRUE(state().errorText.isEmpty());
  EXPECT_EQ(state().tables.size(), 10);
  EXPECT_EQ(state().zoneOrder, (QStringList{"สวนหน้าร้าน", "ในร้าน"}));
  // The first chip is not one of the saved zones, so the first saved zone stands at index 1.
  EXPECT_EQ(state().zoneChips().value(1).zone, "สวนหน้าร้าน");
  // Started again before the test ends, so the teardown does not meet a stopped server.
  ASSERT_TRUE(server->start());
}

TEST_F(TableScreenOnServer, NfcThroughTheStandInWriter) {
  // Without the writer the controls are absent.
  open();
  EXPECT_EQ(state().tableQrMode, "static");
  EXPECT_FALSE(state().isNfcSupported);
  EXPECT_FALSE(screen->nfcButton()->isVisible());
  state().toggleToolsMenu();
  f->advance(100);
  for (QAbstractButton* b : screen->floatingTools()->actionEntries())
    EXPECT_FALSE(b->text().contains("NFC")) << b->text().toStdString();
  // The screen opened without a writer and found no support for it. A new one is opened after the
  // writer has been registered, so that it finds it.
  closeScreen();

  QTemporaryDir dir;
  const QString tag = dir.filePath("tag.ndef");
  standInWriter(tag);
  open();
  EXPECT_TRUE(state().canUseNfc());
  EXPECT_TRUE(screen->nfcButton()->isVisible());
  QTest::mouseClick(screen->nfcButton(), Qt::LeftButton);
  ASSERT_TRUE(f->advanceUntil([&] { return state().isNfcWriteMode; }));
  QVariantMap a1;
  for (const QVariantMap& t : state().tables)
    if (t.value("label") == "A1") a1 = t;
  screen->onTableTapped(a1);
  // The file alone is not enough: the write has to be over on the screen's side too before the
  // toast and the dialog are looked at.
  ASSERT_TRUE(f->advanceUntil([&] { return QFile::exists(tag) && !state().isWritingNfc; }));
  QFile file(tag);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QString written = ndefUri(file.readAll());
  // Decoded from the bytes on the tag and not taken from the app, so this checks the record
  // itself: the id and the passcode stand together without a separator.
  EXPECT_EQ(written, qv::tables::shopWebBase() + "/shop/" + brand() + "/table/" + a1.value("id").toString() +
                         a1.value("access_token").toString());
  EXPECT_EQ(toastText(), "เขียน NFC โต๊ะ A1 สำเร็จแล้ว");
  EXPECT_EQ(modal("table_nfc_dialog"), nullptr);

  // Held until cancelled: the dialog's cancel ends it without a message,
  // and the next write works.
  ::AppToast::hide();
  f->advance(500);
  // Holds the tap back, so the dialog stays open until the test cancels it.
  qputenv("QV_NFC_TAP_DELAY_MS", "hold");
  screen->onTableTapped(a1);
  ASSERT_TRUE(f->advanceUntil([&] { return modal("table_nfc_dialog") != nullptr; }));
  qvtest::grab(&f->window, "table_management_nfc_dialog");
  auto* cancel = modal("table_nfc_dialog")->findChild<QPushButton*>("table_nfc_cancel");
  ASSERT_NE(cancel, nullptr);
  QTest::mouseClick(cancel, Qt::LeftButton);
  ASSERT_TRUE(f->advanceUntil([&] { return !state().isWritingNfc && modal("table_nfc_dialog") == nullptr; }));
  // Cancelling is the user's own choice, so it ends the write without an error message.
  EXPECT_TRUE(toastText().isEmpty()) << toastText().toStdString();
  qunsetenv("QV_NFC_TAP_DELAY_MS");
  // The first write's file has to go, or its presence would end the wait below without a second
  // write.
  QFile::remove(tag);
  screen->onTableTapped(a1);
  ASSERT_TRUE(f->advanceUntil([&] { return QFile::exists(tag) && !state().isWritingNfc; }));

  // A failing code shows its message.
  qputenv("QV_NFC_WRITE_ERROR", "TAG_LOCKED:แท็กนี้ถูกล็อกไว้");
  screen->onTableTapped(a1);
  ASSERT_TRUE(f->advanceUntil([&] { return !state().isWritingNfc && !toastText().isEmpty(); }));
  // The value set above has a code and a message with a colon between them; the toast shows the
  // message without the code.
  EXPECT_EQ(toastText(), "แท็กนี้ถูกล็อกไว้");
  qunsetenv("QV_NFC_WRITE_ERROR");
  // Rotating mode: no NFC at all.
  state().applyTableQrMode("rotating");
  f->advance(100);
  EXPECT_FALSE(state().isNfcWriteMode);
  EXPECT_FALSE(screen->nfcButton()->isVisible());
}

TEST_F(TableScreenOnServer, Screenshots) {
  open();
  qvtest::grab(&f->window, "table_management_grid");
  // Not waited for: the 200 ms that follow give the change of view time to finish before the
  // picture is taken.
  qv::startDetached(state().setListView(true));
  f->advance(200);
  qvtest::grab(&f->window, "table_management_list");
  qv::startDetached(state().setListView(false));
  f->advance(200);
  screen->openTableFormModal();
  f->advance(300);
  auto* form = static_cast<qv::tables::TableFormModal*>(modal("table_form"));
  ASSERT_NE(form, nullptr);
  // The mode chips are restyled on each change of mode: each stays whole
  // inside its row, none reaching under the fields below.
  const auto chipsInTheirRows = [&](const char* when) {
    for (const char* name : {"table_form_single_tab", "table_form_batch_tab", "table_form_auto", "table_form_typed"}) {
      auto* chip = form->findChild<QWidget*>(name);
      ASSERT_NE(chip, nullptr) << name;
      // A chip that is hidden in the current mode is passed over, as its place in the row says
      // nothing then.
      if (chip->isVisible())
        EXPECT_TRUE(chip->parentWidget()->rect().contains(chip->geometry())) << when << ": " << name;
    }
  };
  form->findChild<QLineEdit*>("table_form_label")->setText("T-11");
  f->advance(100);
  qvtest::grab(&f->window, "table_management_form_single");
  chipsInTheirRows("one table");
  form->setBatch(true);
  f->advance(200);
  qvtest::grab(&f->window, "table_management_form_batch");
  chipsInTheirRows("a batch");
  form->setAutoNumbering(false);
  form->findChild<QPlainTextEdit*>("table_form_list")->setPlainText("VIP-1, VIP-2, บาร์ 1");
  f->advance(200);
  chipsInTheirRows("a typed list");
  // Three labels read from the list, the last with a blank inside it, which does not part it in
  // two.
  EXPECT_EQ(form->form().batchLabels().size(), 3);
  qv::ui::ResponsiveModal::finish(form);
  f->advance(400);
  screen->openUnifiedZoneModal();
  f->advance(400);
  ASSERT_NE(modal("table_zone_sheet"), nullptr);
  qvtest::grab(&f->window, "table_management_zone_sheet");
  qv::ui::ResponsiveModal::finish(modal("table_zone_sheet"));
  // Lets the sheet finish closing before the screen is deleted in the teardown.
  f->advance(400);
}

}  // namespace
