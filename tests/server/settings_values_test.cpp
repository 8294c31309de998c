// The store's options on "/api/settings": a value outside its type and range
// is refused with 400 naming the key, the change is refused whole, and the
// values the program's pages send, a cleared key and the keys of other
// owners go through.
#include "server_fixture.h"

using qvtest::LocalServer;

namespace {

class SettingsValuesTest : public ServerTest {};

// Posts each patch in turn to one server, so the config carries over from case to case. That is
// why a refusal is compared with the config read just before it and not with a fixed text.
TEST_F(SettingsValuesTest, OptionValuesKeepToTheirTypeAndRange) {
  const QString brand = LocalServer::demoBrandId();
  // Reads the stored text from the database at every call, so the checks do not depend on what the
  // settings path answers.
  const auto config = [&] { return server.scalar("SELECT config FROM brands WHERE id = ?", {brand}).toString(); };
  struct Case {
    const char* what;
    QJsonObject patch;
    QString refusedKey;  // empty: taken
  };
  // The refused values come first and include near misses: 3 copies where 2 is taken, 1.5 where a
  // whole number is needed, and "7" as text where the number 7 is taken. Each patch but the last
  // refused one holds a single key, so the key that the error must name is certain.
  const Case cases[] = {
      {"copies below the range", {{"receipt_copies", -3}}, "receipt_copies"},
      {"copies as a text", {{"order_copies", "abc"}}, "order_copies"},
      {"copies past the range", {{"receipt_copies", 3}}, "receipt_copies"},
      {"a part copy", {{"receipt_copies", 1.5}}, "receipt_copies"},
      {"a switch as a text", {{"pos_show_product_images", "true"}}, "pos_show_product_images"},
      {"a switch as a number", {{"notification_voice_enabled", 1}}, "notification_voice_enabled"},
      {"a tile size of no kind", {{"pos_product_size", "huge"}}, "pos_product_size"},
      {"a QR mode of no kind", {{"table_qr_mode", "dynamic"}}, "table_qr_mode"},
      {"VAT past 100", {{"vat", 150}}, "vat"},
      {"VAT below 0", {{"vat", -1}}, "vat"},
      {"VAT as a text", {{"vat", "7"}}, "vat"},
      {"a VAT mode of no kind", {{"vat_mode", "none"}}, "vat_mode"},
      {"a scanner mode in capitals", {{"scanner_input_mode", "HID_KEYBOARD"}}, "scanner_input_mode"},
      {"a sound name as a number", {{"notification_sound", 7}}, "notification_sound"},
      {"a tutorial flag as a text", {{"tutorial_theme", "true"}}, "tutorial_theme"},
      {"one bad value among good ones", {{"vat", 7}, {"receipt_copies", 0}}, "receipt_copies"},
      // Taken.
      {"the options set as the POS options page sends it",
       {{"pos_show_product_images", true},
        {"pos_show_product_names", true},
        {"pos_show_barcode_products", false},
        {"auto_print_new_order", true},
        {"auto_print_on_checkout", false},
        {"receipt_copies", 2},
        {"order_copies", 1},
        {"show_receipt_logo", true},
        {"notification_voice_enabled", true},
        {"notification_sound_enabled", false},
        {"notification_sound", "piano.caf"},
        {"pos_product_size", "large"},
        {"table_qr_mode", "rotating"},
        {"vat", 7.0},
        {"vat_mode", "excluded"},
        {"scanner_input_mode", "hid_keyboard"},
        {"scanner_device_name", ""}},
       {}},
      {"VAT at its ends", {{"vat", 0}}, {}},
      {"a cleared option", {{"pos_product_size", QJsonValue()}}, {}},
      {"keys of other owners", {{"printer_paper_size", "80mm"}, {"font_scale", 110}, {"receipt_footer", "ขอบคุณ"}}, {}},
  };
  // SCOPED_TRACE adds the case's description to every failure inside the loop body, which the
  // shared checks could not tell apart otherwise.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QString before = config();
    const auto r = server.post("/api/settings", c.patch, ownerToken(), brand);
    if (c.refusedKey.isEmpty()) {
      EXPECT_EQ(r.status, 200) << r.body.toStdString();
      // Numbers compare by value, so 7.0 equals a stored 7. A cleared option must be stored as
      // null: a missing key would read as undefined, which is not equal to null.
      for (auto it = c.patch.begin(); it != c.patch.end(); ++it)
        EXPECT_EQ(QJsonDocument::fromJson(config().toUtf8()).object().value(it.key()), it.value())
            << it.key().toStdString();
      continue;
    }
    EXPECT_EQ(r.status, 400) << r.body.toStdString();
    const QJsonObject error = r.json.value("error").toObject();
    EXPECT_EQ(error.value("code").toString().toStdString(), "invalid_value");
    // The key is looked for with its quotation marks, so a longer key that contains it does not
    // count.
    EXPECT_TRUE(error.value("message").toString().contains('"' + c.refusedKey + '"')) << r.body.toStdString();
    // This matters most for the patch with vat 7 and receipt_copies 0: the VAT alone would be
    // taken, but it must not be stored when its neighbour is refused.
    EXPECT_EQ(config(), before) << "nothing of the change is kept";
  }
}

}  // namespace
