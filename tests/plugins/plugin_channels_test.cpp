// The plug-ins on their channels: connectivity and its change stream, URL
// opening's scheme rule, the file dialog, sharing by saved copy, audio's
// refusals and the honest answers of the plug-ins without a caller.
#include <QApplication>
#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <gtest/gtest.h>

#include "audio_player/audio_player_plugin.h"
#include "charset_converter/charset_converter_plugin.h"
#include "connectivity/connectivity_plugin.h"
#include "connectivity/connectivity_source.h"
#include "file_selector/file_dialog_observer.h"
#include "file_selector/file_selector_plugin.h"
#include "permissions/permissions_plugin.h"
#include "plugin_helpers.h"
#include "share/share_dialog_observer.h"
#include "share/share_plugin.h"
#include "thermal_printer/thermal_printer_plugin.h"
#include "url_launcher/url_launcher_plugin.h"

using plugintest::call;

namespace {

// Stands in for the machine's network state. set() stores the new list before it emits changed(),
// so a listener that calls current() in answer to the signal reads the new state. It emits for an
// equal list too, which leaves dropping repeats to the plug-in under test.
class FakeConnections : public qvconnectivity::Source {
 public:
  QStringList now{"wifi"};
  QStringList current() const override { return now; }
  void set(QStringList next) {
    now = std::move(next);
    emit changed();
  }
};

TEST(Connectivity, CheckAnswersTheConnectionsAndChangesAreStreamedOnce) {
  FakeConnections fake;
  qvconnectivity::setSourceForTesting(&fake);
  // Registered once per program, as the engine does: a repeat of the case
  // would otherwise add a second plug-in publishing on the same stream.
  static const bool registered = [] {
    ConnectivityPluginRegisterWithRegistrar(plugintest::registrar("ConnectivityPlugin"));
    return true;
  }();
  (void)registered;
  QVariantList events;
  // The listener joins while the state is "wifi" and is not told about it: the three events
  // expected below come from the steps alone, starting with "none".
  const int token =
      quorvane::Messenger::instance().listen("quorvane/connectivity/changes", [&](const QVariant& e) { events << e; });

  EXPECT_EQ(call("quorvane/connectivity", "check").value.toStringList(), QStringList{"wifi"});
  // Four steps give three events. The first "none" differs from "wifi", the second equals the one
  // before it and is dropped, and the last two are new. A list of two words travels as one event.
  const QList<QStringList> steps = {{"none"}, {"none"}, {"ethernet", "vpn"}, {"mobile"}};
  for (const QStringList& s : steps) fake.set(s);
  // The listener writes into the local events list, so it is taken off before the first ASSERT,
  // which may return from the test. Nothing waits between the last set() and this line, so the
  // events have to arrive without a further wait.
  quorvane::Messenger::instance().stopListening(token);
  ASSERT_EQ(events.size(), 3);  // the repeated "none" is no change
  EXPECT_EQ(events[0].toStringList(), QStringList{"none"});
  EXPECT_EQ(events[1].toStringList(), (QStringList{"ethernet", "vpn"}));
  EXPECT_EQ(events[2].toStringList(), QStringList{"mobile"});
  EXPECT_EQ(call("quorvane/connectivity", "check").value.toStringList(), QStringList{"mobile"});

  // The machine's own answer uses only the channel's words.
  qvconnectivity::setSourceForTesting(nullptr);
  const QStringList real = call("quorvane/connectivity", "check").value.toStringList();
  // What this machine answers is not known here, so just the form is checked. Without a network
  // the answer still has to hold a word and not be an empty list.
  ASSERT_FALSE(real.isEmpty());
  for (const QString& kind : real)
    EXPECT_TRUE(QStringList({"wifi", "ethernet", "mobile", "vpn", "other", "none"}).contains(kind));
}

// Receives the addresses the desktop would otherwise open. QDesktopServices calls the handler by
// its name through the meta-object, so open() must be a slot taking one QUrl and must keep the
// name given to setUrlHandler. Q_OBJECT in a .cpp file is why the moc output is included at the
// end.
class UrlCatcher : public QObject {
  Q_OBJECT
 public:
  QList<QUrl> opened;
 public slots:
  void open(const QUrl& url) { opened << url; }
};

TEST(UrlLauncher, OnlyWebAndMailAddressesAreOpened) {
  UrlLauncherPluginRegisterWithRegistrar(plugintest::registrar("UrlLauncherPlugin"));
  UrlCatcher catcher;
  // The schemes that must be refused get a handler as well. If the plug-in let one through, the
  // catcher would count it and the test would fail, without a real program being started.
  for (const char* scheme : {"https", "http", "mailto", "file", "javascript", "ftp", "quorvane"})
    QDesktopServices::setUrlHandler(scheme, &catcher, "open");
  struct Case {
    const char* url;
    bool allowed;
  };
  const Case cases[] = {{.url = "https://127.0.0.1/update", .allowed = true},
                        {.url = "http://localhost/x", .allowed = true},
                        {.url = "mailto:support@zarvopos.test", .allowed = true},
                        {.url = "HTTPS://127.0.0.1/", .allowed = true},
                        {.url = "file:///etc/passwd", .allowed = false},
                        {.url = "javascript:alert(1)", .allowed = false},
                        {.url = "ftp://127.0.0.1/f", .allowed = false},
                        {.url = "quorvane://open", .allowed = false},
                        {.url = "https://", .allowed = false},
                        {.url = "not a url", .allowed = false},
                        {.url = "", .allowed = false}};
  for (const Case& c : cases) {
    EXPECT_EQ(call("quorvane/url_launcher", "canLaunch", QVariantMap{{"url", c.url}}).value.toBool(), c.allowed)
        << c.url;
    catcher.opened.clear();
    EXPECT_EQ(call("quorvane/url_launcher", "launch", QVariantMap{{"url", c.url}}).value.toBool(), c.allowed) << c.url;
    EXPECT_EQ(catcher.opened.size(), c.allowed ? 1 : 0) << c.url;
  }
  // The handlers point at the local catcher and have to go before it is destroyed.
  for (const char* scheme : {"https", "http", "mailto", "file", "javascript", "ftp", "quorvane"})
    QDesktopServices::unsetUrlHandler(scheme);
}

TEST(FileSelector, ChosenFileIsAnsweredAndCancelAnswersNothing) {
  FileSelectorPluginRegisterWithRegistrar(plugintest::registrar("FileSelectorPlugin"));
  QTemporaryDir dir;
  const QString image = dir.filePath("menu.png");
  QFile(image).open(QIODevice::WriteOnly);
  QStringList filters;
  // Captured by reference down to the timer, so one observer serves both runs: true confirms the
  // file, false cancels.
  bool accept = true;
  // Answers the dialog in the user's place. The zero timer puts the answer off until the event
  // loop runs again, so the dialog is not closed from inside the observer. With d as the timer's
  // context, the answer is dropped if the dialog is gone by then.
  qvfileselector::setDialogObserverForTesting([&](QFileDialog* d) {
    filters = d->nameFilters();
    QTimer::singleShot(0, d, [d, &accept, image] {
      if (!accept) return d->reject();
      // What the dialog reports when the user picks the file and confirms.
      emit d->filesSelected({image});
      // QFileDialog makes done() protected, while QDialog has it public; the call through the base
      // is virtual and still reaches the QFileDialog version.
      static_cast<QDialog*>(d)->done(QDialog::Accepted);
    });
  });
  const QVariantMap args{
      {"acceptedTypes",
       QVariantList{QVariantMap{{"label", "Images"}, {"extensions", QVariantList{"png", ".jpg", "*;rm"}}}}},
      {"initialDirectory", dir.path()}};
  EXPECT_EQ(call("quorvane/file_selector", "openFile", args).value.toString(), image);
  // The extensions become patterns with one dot, whether they came with it or not: "png" gives
  // *.png and ".jpg" gives *.jpg. The entry "*;rm" is left out of the filter.
  EXPECT_EQ(filters, QStringList{"Images (*.png *.jpg)"});
  accept = false;
  const auto cancelled = call("quorvane/file_selector", "openFile", args);
  EXPECT_TRUE(cancelled.ok());
  // Cancel is a good reply with an invalid value, so a caller can tell it from an error and from a
  // path.
  EXPECT_FALSE(cancelled.value.isValid());
  // The observer refers to locals of this test, so it is removed before they go.
  qvfileselector::setDialogObserverForTesting(nullptr);
}

TEST(Share, EachFileIsSavedAsACopyWhereTheUserChooses) {
  SharePluginRegisterWithRegistrar(plugintest::registrar("SharePlugin"));
  QTemporaryDir dir;
  const QString source = dir.filePath("receipt.pdf");
  {
    // The inner block closes the file, which flushes the text to disk before the plug-in reads it.
    QFile f(source);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("%PDF-1.4 receipt");
  }
  const QString target = dir.filePath("saved/receipt-copy.pdf");
  QDir().mkpath(dir.filePath("saved"));
  bool accept = true;
  QString suggested;
  QStringList texts;
  qvshare::setDialogObserverForTesting([&](QFileDialog* d) {
    // Read before the choice is made, so this is the name the dialog proposes; value(0) gives an
    // empty string if it proposes none.
    suggested = d->selectedFiles().value(0);
    texts = QStringList{d->windowTitle(), d->labelText(QFileDialog::Accept), d->labelText(QFileDialog::Reject),
                        d->labelText(QFileDialog::FileName)} +
            d->nameFilters();
    QTimer::singleShot(0, d, [d, &accept, target] {
      if (!accept) return d->reject();
      emit d->filesSelected({target});
      static_cast<QDialog*>(d)->done(QDialog::Accepted);
    });
  });
  auto reply = call("quorvane/share", "shareFiles",
                    QVariantMap{{"paths", QVariantList{source}}, {"text", "ใบกำกับภาษีเต็มรูปแบบ เลขที่ 7"}});
  ASSERT_TRUE(reply.ok());
  EXPECT_EQ(reply.value.toMap().value("status").toString(), "success");
  // The dialog speaks Thai: the share text as its title, Thai buttons.
  EXPECT_EQ(texts,
            (QStringList{"ใบกำกับภาษีเต็มรูปแบบ เลขที่ 7", "บันทึก", "ยกเลิก", "ชื่อไฟล์:", "ไฟล์ PDF (*.pdf)", "ทุกไฟล์ (*)"}));
  EXPECT_EQ(reply.value.toMap().value("saved_paths").toList(), QVariantList{target});
  EXPECT_TRUE(suggested.endsWith("receipt.pdf"));
  QFile copy(target);
  ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
  EXPECT_EQ(copy.readAll(), QByteArray("%PDF-1.4 receipt"));

  accept = false;
  reply = call("quorvane/share", "shareFiles", QVariantMap{{"paths", QVariantList{source}}});
  EXPECT_EQ(reply.value.toMap().value("status").toString(), "dismissed");
  // accept is still false here, yet the answer is "unavailable" and not "dismissed": a missing
  // source file outweighs the user's choice.
  reply = call("quorvane/share", "shareFiles", QVariantMap{{"paths", QVariantList{dir.filePath("gone.pdf")}}});
  EXPECT_EQ(reply.value.toMap().value("status").toString(), "unavailable");
  qvshare::setDialogObserverForTesting(nullptr);
}

TEST(Audio, PlayersAreCreatedAndBadCallsAreRefused) {
  AudioPlayerPluginRegisterWithRegistrar(plugintest::registrar("AudioPlayerPlugin"));
  const auto created = call("quorvane/audio", "create");
  ASSERT_TRUE(created.ok());
  const QString id = created.value.toMap().value("player_id").toString();
  ASSERT_FALSE(id.isEmpty());
  struct Case {
    const char* method;
    QVariantMap args;
    const char* error;
  };
  // The third case pairs an unknown player with /tmp, an absolute path to a folder and not a
  // sound, and expects the player error, not the source error.
  const Case cases[] = {
      {.method = "play",
       .args = {{"player_id", id}, {"source", "/no/such/sound.wav"}, {"volume", 1}},
       .error = "invalid_source"},
      {.method = "play",
       .args = {{"player_id", id}, {"source", "relative.wav"}, {"volume", 1}},
       .error = "invalid_source"},
      {.method = "play",
       .args = {{"player_id", "unknown"}, {"source", "/tmp"}, {"volume", 1}},
       .error = "unknown_player"},
      {.method = "stop", .args = {{"player_id", "unknown"}}, .error = "unknown_player"},
  };
  for (const Case& c : cases) EXPECT_EQ(call("quorvane/audio", c.method, c.args).errorCode, c.error) << c.method;
  // A sound from memory: refused without bytes, accepted with them, again.
  EXPECT_EQ(call("quorvane/audio", "playBytes", QVariantMap{{"player_id", id}, {"volume", 1}}).errorCode,
            "invalid_source");
  EXPECT_EQ(call("quorvane/audio", "playBytes", QVariantMap{{"player_id", "unknown"}, {"bytes", QByteArray("RIFF")}})
                .errorCode,
            "unknown_player");
  QByteArray wav(
      "RIFF\x24\x00\x00\x00WAVEfmt \x10\x00\x00\x00\x01\x00\x01\x00\x44\xac\x00\x00\x88\x58\x01\x00"
      "\x02\x00\x10\x00data\x00\x00\x00\x00",
      44);
  for (int i = 0; i < 2; ++i)
    EXPECT_TRUE(
        call("quorvane/audio", "playBytes", QVariantMap{{"player_id", id}, {"bytes", wav}, {"volume", 0.5}}).ok());
  EXPECT_TRUE(call("quorvane/audio", "stop", QVariantMap{{"player_id", id}}).ok());
  EXPECT_TRUE(call("quorvane/audio", "dispose", QVariantMap{{"player_id", id}}).ok());
  // The same stop answered ok two lines up; after dispose the id is no longer known.
  EXPECT_EQ(call("quorvane/audio", "stop", QVariantMap{{"player_id", id}}).errorCode, "unknown_player");
}

TEST(NoCallerPlugins, AnswerHonestlyOnTheirChannels) {
  CharsetConverterPluginRegisterWithRegistrar(plugintest::registrar("CharsetConverterPlugin"));
  PermissionsPluginRegisterWithRegistrar(plugintest::registrar("PermissionsPlugin"));
  ThermalPrinterPluginRegisterWithRegistrar(plugintest::registrar("ThermalPrinterPlugin"));

  // Eight Thai characters of three bytes each in UTF-8, 24 bytes in all, so a conversion that
  // treats a character as one byte would show.
  const QString thai = QStringLiteral("ร้านกาแฟ");
  const auto bytes = call("quorvane/charset", "encode", QVariantMap{{"charset", "UTF-8"}, {"text", thai}});
  ASSERT_TRUE(bytes.ok());
  EXPECT_EQ(bytes.value.toByteArray(), thai.toUtf8());
  EXPECT_EQ(
      call("quorvane/charset", "decode", QVariantMap{{"charset", "UTF-8"}, {"data", thai.toUtf8()}}).value.toString(),
      thai);
  EXPECT_EQ(call("quorvane/charset", "encode", QVariantMap{{"charset", "no-such"}, {"text", "x"}}).errorCode,
            "unsupported_charset");

  EXPECT_EQ(
      call("quorvane/permissions", "checkPermissionStatus", QVariantMap{{"permission", "storage"}}).value.toString(),
      "granted");
  EXPECT_EQ(
      call("quorvane/permissions", "checkPermissionStatus", QVariantMap{{"permission", "bluetooth"}}).value.toString(),
      "restricted");

  EXPECT_FALSE(call("quorvane/thermal_printer", "isAvailable").value.toBool());
  EXPECT_TRUE(call("quorvane/thermal_printer", "getBondedDevices").value.toList().isEmpty());
  // The two questions above get plain values, false and an empty list, while a request to print is
  // an error, so lost output cannot pass for printed.
  EXPECT_EQ(call("quorvane/thermal_printer", "writeBytes", QVariantMap{{"bytes", QByteArray("x")}}).errorCode,
            "unavailable");
}

}  // namespace

#include "plugin_channels_test.moc"
