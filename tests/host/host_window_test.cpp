// The host's window on the stand-in: geometry by DPI, DPI changes, theme,
// visibility after the first frame, plug-in registration (the deferred
// plug-ins' libraries and calls made before they are in) and the window
// class's life.
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QPalette>
#include <QWidget>
#include <gtest/gtest.h>
#include <optional>
#include <string>

#include "engine_project.h"
#include "engine_window.h"
#include "generated_plugin_registrant.h"
#include "qv_standin_bridge.h"
#include "quorvane/channel.h"
#include "quorvane/engine.h"
#include "support/test_support.h"
#include "win32_window.h"

namespace {

const std::wstring kThemeKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
const std::wstring kThemeValue = L"AppsUseLightTheme";

EngineProject runtimeProject() {
  return EngineProject((qEnvironmentVariable("QV_RUNTIME_DIR") + "/data").toStdWString());
}

struct HostWindowTest : ::testing::Test {
  void TearDown() override {
    qvstandin::setDpiOverride(0);
    qvstandin::clearRegistryOverrides();
    qvtest::processEvents();
  }
};

struct Geometry {
  UINT dpi;
  RECT expected;
};

class WindowGeometry : public HostWindowTest, public ::testing::WithParamInterface<Geometry> {};

TEST_P(WindowGeometry, OpensScaledToTheMonitorDpi) {
  qvstandin::setDpiOverride(GetParam().dpi);
  EngineWindow window(runtimeProject());
  ASSERT_TRUE(window.Create(L"POS Quorvane", {10, 10}, {1280, 720}));
  const RECT r = qvstandin::windowRect(window.GetHandle());
  const RECT e = GetParam().expected;
  EXPECT_EQ(r.left, e.left);
  EXPECT_EQ(r.top, e.top);
  EXPECT_EQ(r.right - r.left, e.right);
  EXPECT_EQ(r.bottom - r.top, e.bottom);
  const RECT client = window.GetClientArea();
  EXPECT_EQ(client.right, e.right);
  EXPECT_EQ(client.bottom, e.bottom);
  // The engine's view fills the client area.
  QWidget* view = quorvane::Engine::current()->viewWidget();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->parentWidget(), qvstandin::widgetForHwnd(window.GetHandle()));
  EXPECT_EQ(view->geometry(), QRect(0, 0, e.right, e.bottom));
}

INSTANTIATE_TEST_SUITE_P(Dpi, WindowGeometry,
                         ::testing::Values(Geometry{.dpi = 96, .expected = {10, 10, 1280, 720}},
                                           Geometry{.dpi = 120, .expected = {12, 12, 1600, 900}},
                                           Geometry{.dpi = 144, .expected = {15, 15, 1920, 1080}}),
                         [](const ::testing::TestParamInfo<Geometry>& i) {
                           return "Dpi" + std::to_string(i.param.dpi);
                         });

TEST_F(HostWindowTest, DpiChangeMovesAndSizesToTheSuggestedRectangle) {
  EngineWindow window(runtimeProject());
  ASSERT_TRUE(window.Create(L"POS Quorvane", {10, 10}, {1280, 720}));
  HWND hwnd = window.GetHandle();
  QWidget* view = quorvane::Engine::current()->viewWidget();

  const RECT suggestions[] = {{100, 50, 900, 650}, {0, 0, 1920, 1080}, {-300, 20, 500, 620}};
  for (RECT s : suggestions) {
    EXPECT_EQ(qvstandin::sendMessage(hwnd, WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&s)), 0);
    const RECT r = qvstandin::windowRect(hwnd);
    EXPECT_EQ(r.left, s.left);
    EXPECT_EQ(r.top, s.top);
    EXPECT_EQ(r.right, s.right);
    EXPECT_EQ(r.bottom, s.bottom);
    // The size change reaches the child content.
    EXPECT_EQ(view->size(), QSize(s.right - s.left, s.bottom - s.top));
  }

  // Moving to a 144-DPI monitor from 96: the system suggests 1.5 times the size.
  RECT before = qvstandin::windowRect(hwnd);
  qvstandin::simulateDpiChange(hwnd, 144);
  RECT after = qvstandin::windowRect(hwnd);
  EXPECT_EQ(after.left, before.left);
  EXPECT_EQ(after.right - after.left, (before.right - before.left) * 3 / 2);
  EXPECT_EQ(after.bottom - after.top, (before.bottom - before.top) * 3 / 2);
}

struct Theme {
  const char* name;
  std::optional<DWORD> appsUseLightTheme;
  std::optional<bool> darkMode;
};

class WindowTheme : public HostWindowTest, public ::testing::WithParamInterface<Theme> {};

TEST_P(WindowTheme, FrameFollowsTheAppMode) {
  qvstandin::setRegistryDword(kThemeKey, kThemeValue, GetParam().appsUseLightTheme);
  EngineWindow window(runtimeProject());
  ASSERT_TRUE(window.Create(L"POS Quorvane", {10, 10}, {1280, 720}));
  EXPECT_EQ(qvstandin::darkModeAttribute(window.GetHandle()), GetParam().darkMode);
}

INSTANTIATE_TEST_SUITE_P(
    Registry, WindowTheme,
    ::testing::Values(Theme{.name = "DarkApps", .appsUseLightTheme = 0u, .darkMode = true},
                      Theme{.name = "LightApps", .appsUseLightTheme = 1u, .darkMode = false},
                      Theme{.name = "NoSetting", .appsUseLightTheme = std::nullopt, .darkMode = std::nullopt}),
    [](const ::testing::TestParamInfo<Theme>& i) { return std::string(i.param.name); });

TEST_F(HostWindowTest, ColourisationChangeAppliesTheThemeAgain) {
  qvstandin::setRegistryDword(kThemeKey, kThemeValue, 1u);
  EngineWindow window(runtimeProject());
  ASSERT_TRUE(window.Create(L"POS Quorvane", {10, 10}, {1280, 720}));
  EXPECT_EQ(qvstandin::darkModeAttribute(window.GetHandle()), false);

  // The user switches to dark app mode; the system's palette changes.
  qvstandin::setRegistryDword(kThemeKey, kThemeValue, 0u);
  const QPalette original = QApplication::palette();
  QPalette dark = original;
  dark.setColor(QPalette::Window, QColor(0x20, 0x20, 0x20));
  QApplication::setPalette(dark);
  qvtest::processEvents();
  EXPECT_EQ(qvstandin::darkModeAttribute(window.GetHandle()), true);

  // A missing value afterwards leaves the frame as it is.
  qvstandin::setRegistryDword(kThemeKey, kThemeValue, std::nullopt);
  QApplication::setPalette(original);
  qvtest::processEvents();
  EXPECT_EQ(qvstandin::darkModeAttribute(window.GetHandle()), true);
}

// Counts the font-change events that reach the application object itself.
struct FontChangeCounter : QObject {
  int seen = 0;
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (watched == qApp && e->type() == QEvent::ApplicationFontChange) ++seen;
    return false;
  }
};

TEST_F(HostWindowTest, AFontChangeIsHandledOnceAndDoesNotEchoBetweenWindowAndEngine) {
  EngineWindow window(runtimeProject());
  ASSERT_TRUE(window.Create(L"POS Quorvane", {10, 10}, {1280, 720}));
  ASSERT_TRUE(qvtest::waitUntil([&] { return qvstandin::isWindowVisible(window.GetHandle()); }));
  qvtest::processEvents();

  FontChangeCounter counter;
  qApp->installEventFilter(&counter);
  QEvent change(QEvent::ApplicationFontChange);
  QCoreApplication::sendEvent(qApp, &change);
  // The window and the engine's reload used to raise each other's event
  // without end, keeping a core busy for as long as the program ran.
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < 300) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  qApp->removeEventFilter(&counter);
  EXPECT_EQ(counter.seen, 1);
}

// What the first screen does not need waits until the application's root is
// in the view, so the frame the window waits for already shows the splash.
TEST_F(HostWindowTest, TheWindowFirstShowsWithTheApplicationsRootInIt) {
  EngineWindow window(runtimeProject());
  ASSERT_TRUE(window.Create(L"POS Quorvane", {10, 10}, {1280, 720}));
  struct FirstShow : QObject {
    bool shown = false, withRoot = false;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Show && !shown) {
        shown = true;
        withRoot = quorvane::Engine::current() && quorvane::Engine::current()->rootWidget();
      }
      return false;
    }
  } watch;
  qvstandin::widgetForHwnd(window.GetHandle())->installEventFilter(&watch);
  ASSERT_TRUE(qvtest::waitUntil([&] { return watch.shown; }));
  EXPECT_TRUE(watch.withRoot);
}

QStringList sorted(QStringList names) {
  names.sort();
  return names;
}

// The plug-ins in libraries of their own are opened after the first frame,
// or at the first call on their channel: every plug-in ends up registered
// once, and a call made before its plug-in is in is answered by it, in the
// order the calls were made, never "no handler".
TEST_F(HostWindowTest, ShownOnlyAfterTheFirstFrameWithEveryPluginRegisteredOnceAndEarlyCallsAnswered) {
  EngineWindow window(runtimeProject());
  ASSERT_TRUE(window.Create(L"POS Quorvane", {10, 10}, {1280, 720}));
  HWND hwnd = window.GetHandle();
  auto* engine = quorvane::Engine::current();
  ASSERT_NE(engine, nullptr);

  QStringList expected;
  for (const char* name : kPluginRegistrarNames) expected << QString::fromUtf8(name);
  ASSERT_EQ(expected.size(), 13);
  QStringList deferred;
  auto& messenger = quorvane::Messenger::instance();
  for (const DeferredPlugin& plugin : kDeferredPlugins) {
    deferred << QString::fromUtf8(plugin.registrar_name);
    EXPECT_TRUE(expected.contains(deferred.last())) << plugin.registrar_name;
    EXPECT_TRUE(messenger.isHeld(QString::fromUtf8(plugin.channel))) << plugin.channel;
  }
  // Before any frame, the window still hidden (without its icon, which a
  // first frame does not need): only the linked-in plug-in is registered.
  EXPECT_EQ(engine->registeredPlugins(), QStringList{"CloudCorePlugin"});
  EXPECT_FALSE(qvstandin::isWindowVisible(hwnd));
  EXPECT_TRUE(qvstandin::widgetForHwnd(hwnd)->windowIcon().isNull());

  // Early calls: three on one channel, to see their order, and one whose
  // answer only the plug-in itself gives.
  QStringList charsetReplies;
  QStringList registeredAtFirstAnswer;
  for (const char* text : {"a", "b", "c"}) {
    messenger.invokeMethod(
        "quorvane/charset", "encode", QVariantMap{{"charset", "UTF-8"}, {"text", text}},
        [&](quorvane::MethodReply reply) {
          if (charsetReplies.isEmpty()) registeredAtFirstAnswer = engine->registeredPlugins();
          charsetReplies << (reply.ok() ? QString::fromUtf8(reply.value.toByteArray()) : quorvane::describe(reply));
        });
  }
  std::optional<quorvane::MethodReply> audio;
  messenger.invokeMethod("quorvane/audio", "stop", QVariantMap{{"player_id", "none"}},
                         [&](quorvane::MethodReply reply) { audio = reply; });

  ASSERT_TRUE(qvtest::waitUntil([&] { return charsetReplies.size() == 3 && audio.has_value(); }));
  EXPECT_EQ(charsetReplies, (QStringList{"a", "b", "c"}));
  EXPECT_TRUE(registeredAtFirstAnswer.contains("CharsetConverterPlugin"));
  EXPECT_EQ(audio->errorCode, "unknown_player") << quorvane::describe(*audio).toStdString();

  ASSERT_TRUE(qvtest::waitUntil([&] { return qvstandin::isWindowVisible(hwnd); }));
  EXPECT_EQ(qvstandin::widgetForHwnd(hwnd)->windowTitle(), QStringLiteral("POS Quorvane"));
  // The class icon follows the window's first exposure.
  EXPECT_TRUE(qvtest::waitUntil([&] { return !qvstandin::widgetForHwnd(hwnd)->windowIcon().isNull(); }));
  EXPECT_FALSE(qvstandin::widgetForHwnd(hwnd)->windowIcon().availableSizes().isEmpty());
  EXPECT_FALSE(qvstandin::widgetForHwnd(hwnd)->windowIcon().pixmap(32).isNull());

  // The rest come in after the first frame, each once.
  ASSERT_TRUE(qvtest::waitUntil([&] { return engine->registeredPlugins().size() >= expected.size(); }));
  qvtest::processEvents();
  EXPECT_EQ(sorted(engine->registeredPlugins()), sorted(expected));
  for (const DeferredPlugin& plugin : kDeferredPlugins) EXPECT_FALSE(messenger.isHeld(plugin.channel));

  // Every registered channel answers; one without a native side fails cleanly.
  for (const char* channel :
       {"quorvane/audio", "quorvane/connectivity", "quorvane/secure_storage", "quorvane/tts", "quorvane/url_launcher",
        "quorvane/file_selector", "quorvane/share", "quorvane/cloud_core", "quorvane/charset", "quorvane/permissions",
        "quorvane/thermal_printer", "pos_quorvane/receipt_scanner"}) {
    EXPECT_TRUE(messenger.hasMethodHandler(QString::fromUtf8(channel))) << channel;
  }
  const quorvane::MethodReply none = qvtest::await(messenger.invokeMethod("zarvopos/screen", "enable"));
  EXPECT_EQ(none.errorCode, "no_handler");
  const quorvane::MethodReply core = qvtest::await(messenger.invokeMethod("quorvane/cloud_core", "initializeCore"));
  ASSERT_TRUE(core.ok());
  EXPECT_EQ(core.value.toList().value(0).toMap().value("name").toString(), "[DEFAULT]");
}

TEST_F(HostWindowTest, ClosingDestroysTheEngineAndTheClassGoesWithTheLastWindow) {
  {
    EngineWindow first(runtimeProject());
    auto* second = new EngineWindow(runtimeProject());
    EXPECT_EQ(Win32Window::LiveWindowCount(), 2);
    ASSERT_TRUE(first.Create(L"POS Quorvane", {10, 10}, {1280, 720}));
    EXPECT_TRUE(qvstandin::isWindowClassRegistered(Win32Window::WindowClassName()));
    ASSERT_TRUE(second->Create(L"POS Quorvane", {20, 20}, {640, 480}));
    delete second;
    // One object is still alive: the class stays.
    EXPECT_TRUE(qvstandin::isWindowClassRegistered(Win32Window::WindowClassName()));
    ASSERT_NE(first.engine(), nullptr);

    // The user closes the window: it is destroyed and takes the engine along.
    qvstandin::widgetForHwnd(first.GetHandle())->close();
    EXPECT_EQ(first.GetHandle(), nullptr);
    EXPECT_EQ(first.engine(), nullptr);
    EXPECT_EQ(quorvane::Engine::current(), nullptr);
    EXPECT_TRUE(qvstandin::isWindowClassRegistered(Win32Window::WindowClassName()));
  }
  EXPECT_EQ(Win32Window::LiveWindowCount(), 0);
  EXPECT_FALSE(qvstandin::isWindowClassRegistered(Win32Window::WindowClassName()));
}

TEST_F(HostWindowTest, ProjectWithoutApplicationLibraryFailsCreation) {
  EngineWindow window(EngineProject(L"no-such-project-folder"));
  EXPECT_FALSE(window.Create(L"POS Quorvane", {10, 10}, {1280, 720}));
  EXPECT_EQ(window.engine(), nullptr);
}

}  // namespace
