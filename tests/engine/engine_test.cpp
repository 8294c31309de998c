/*
 * Exercises the engine through its public interface: calls and events on the shared Messenger,
 * starting a view controller from a project description, plug-ins whose load is put off, and the
 * stamp written at the first visible paint. Replies are awaited or collected by a callback, while
 * waitUntil and processEvents let queued work run. The Messenger is one instance for all these
 * tests, so the channel tests clear the handlers they set before they end.
 */
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

#include "shell/main.h"
#include "quorvane/engine.h"
#include "quorvane/first_frame_stamp.h"
#include "quorvane_engine.h"
#include "support/test_support.h"

using quorvane::Messenger;
using quorvane::MethodReply;

namespace {

std::wstring wide(const QString& s) { return s.toStdWString(); }

// Owns the strings that props points to, because the C struct holds only raw pointers. A copied
// Project would still point into the strings of the one it was copied from, so build it in place
// and keep it alive while props is in use.
struct Project {
  std::wstring assets, icu, lib;
  std::vector<std::string> args;
  std::vector<const char*> argv;
  QvEngineProperties props{};
  explicit Project(const QString& libPath, std::vector<std::string> a = {}) : args(std::move(a)) {
    const QString data = qEnvironmentVariable("QV_RUNTIME_DIR") + "/data";
    assets = wide(data + "/assets");
    icu = wide(data + "/icudtl.dat");
    lib = wide(libPath);
    // Taken by reference and only after args has its final contents, since a pointer into a loop
    // copy would dangle. The list has no closing null, so entrypoint_argc carries the length.
    for (auto& s : args) argv.push_back(s.c_str());
    props.struct_size = sizeof(props);
    props.assets_path = assets.c_str();
    props.icu_data_path = icu.c_str();
    props.app_library_path = lib.c_str();
    props.entrypoint_argc = static_cast<int>(argv.size());
    props.entrypoint_argv = argv.data();
  }
};

QString appLibrary() { return qEnvironmentVariable("QV_RUNTIME_DIR") + "/data/app.so"; }

}  // namespace

TEST(Channels, CallWithoutHandlerFailsAtCallSite) {
  MethodReply reply = qvtest::await(Messenger::instance().invokeMethod("zarvopos/screen", "enable"));
  EXPECT_EQ(reply.kind, MethodReply::Kind::NoHandler);
  EXPECT_EQ(reply.errorCode, "no_handler");
  EXPECT_TRUE(reply.errorMessage.contains("zarvopos/screen"));
}

TEST(Channels, HandlerAnswersLaterAndOnlyOnce) {
  // Lives outside the handler because the answer comes 5 ms after the handler has returned; the
  // stored pointer keeps the result from being dropped unanswered, and the timer reads it through
  // a reference.
  std::shared_ptr<quorvane::MethodResult> pending;
  Messenger::instance().setMethodHandler(
      "test/echo", [&](const QString& method, const QVariant& args, std::shared_ptr<quorvane::MethodResult> r) {
        EXPECT_EQ(method, "echo");
        EXPECT_EQ(args.toString(), "hi");
        pending = r;
        QTimer::singleShot(5, [&] {
          pending->success("hi back");
          pending->error("late", "ignored");
        });
      });
  MethodReply reply = qvtest::await(Messenger::instance().invokeMethod("test/echo", "echo", "hi"));
  EXPECT_TRUE(reply.ok());
  EXPECT_EQ(reply.value.toString(), "hi back");
  // The handler refers to locals of this test, so it has to leave the shared Messenger before they
  // go out of scope.
  Messenger::instance().setMethodHandler("test/echo", nullptr);
}

// The handler returns without keeping or answering its result. The caller must then get an Error
// instead of waiting for ever, and not NoHandler, since a handler was there.
TEST(Channels, DroppedResultStillAnswers) {
  Messenger::instance().setMethodHandler("test/drop", [](auto, auto, auto) {});
  MethodReply reply = qvtest::await(Messenger::instance().invokeMethod("test/drop", "x"));
  EXPECT_EQ(reply.kind, MethodReply::Kind::Error);
  Messenger::instance().setMethodHandler("test/drop", nullptr);
}

TEST(Channels, EventsReachListenersUntilTheyStop) {
  QVariantList got;
  const int token = Messenger::instance().listen("test/stream", [&](const QVariant& e) { got << e; });
  Messenger::instance().publishEvent("test/stream", 1);
  Messenger::instance().publishEvent("other/stream", 2);
  Messenger::instance().stopListening(token);
  Messenger::instance().publishEvent("test/stream", 3);
  EXPECT_EQ(got, QVariantList{1});
}

// A channel held for a plug-in that loads later: its calls wait for the load
// and are answered once it is done, in the order they were made, whatever
// the load does; none is dropped.
TEST(Channels, HeldChannelAnswersEveryCallInOrderOnceItsPluginLoads) {
  enum class Load { SetsHandler, SetsNone, WaitsThenSetsHandler, EngineStopsWhileLoading };
  struct Case {
    const char* name;
    Load load;
    bool loadedAhead;  // by loadNextHeld, as after the first frame, before any call
    // In the order of arrival: the calls "1", "2" and "3", then "w" where the load itself makes a
    // call. The length also tells the test how many answers to wait for.
    QStringList answers;
    QString later;  // the answer to a call after it all
  };
  const QStringList none = {"no_handler", "no_handler", "no_handler"};
  const Case cases[] = {
      {"the first call loads", Load::SetsHandler, false, {"1!", "2!", "3!"}, "4!"},
      {"loaded before any call", Load::SetsHandler, true, {"1!", "2!", "3!"}, "4!"},
      {"the load brings no handler", Load::SetsNone, false, none, "no_handler"},
      // Calls that arrive while the load waits go behind those before it.
      {"calls during the load", Load::WaitsThenSetsHandler, false, {"1!", "2!", "3!", "w!"}, "4!"},
      {"the engine stops while loading",
       Load::EngineStopsWhileLoading,
       false,
       {"unavailable", "unavailable", "unavailable", "unavailable"},
       "no_handler"},
  };
  // Each round ends by clearing the handler on the shared channel; a handler left behind would
  // keep the next round's channel from being held.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto& messenger = Messenger::instance();
    const QString channel = "test/held";
    QStringList answers;
    const auto record = [&](MethodReply r) { answers << (r.ok() ? r.value.toString() : r.errorCode); };
    int loads = 0;
    messenger.holdUntilLoaded({channel}, [&] {
      ++loads;
      // The call is made while the load is still running, and pumping events gives the messenger a
      // chance to answer too early. Since "w" is expected behind "3", the load must not start
      // inside the first invokeMethod: "w" would then be made before "2" and "3".
      if (c.load == Load::WaitsThenSetsHandler || c.load == Load::EngineStopsWhileLoading) {
        messenger.invokeMethod(channel, "echo", "w", record);
        qvtest::processEvents();
      }
      // The reset ends the waiting calls, "w" among them, with "unavailable". It leaves neither
      // hold nor handler, which is why the later call gets "no_handler".
      if (c.load == Load::EngineStopsWhileLoading) messenger.reset();
      if (c.load == Load::SetsHandler || c.load == Load::WaitsThenSetsHandler)
        messenger.setMethodHandler(
            channel, [](const QString&, const QVariant& args, auto result) { result->success(args.toString() + "!"); });
    });
    EXPECT_TRUE(messenger.isHeld(channel));
    EXPECT_FALSE(messenger.hasMethodHandler(channel));
    if (c.loadedAhead) {
      EXPECT_TRUE(messenger.loadNextHeld());
      EXPECT_EQ(loads, 1);
    }
    for (const char* arg : {"1", "2", "3"}) messenger.invokeMethod(channel, "echo", arg, record);
    ASSERT_TRUE(qvtest::waitUntil([&] { return answers.size() == c.answers.size(); }));
    // One more round of events after the expected count would bring out a call answered twice, as
    // the list would then be too long.
    qvtest::processEvents();
    EXPECT_EQ(answers, c.answers);
    EXPECT_EQ(loads, 1) << "the load runs once";
    EXPECT_FALSE(messenger.isHeld(channel));
    EXPECT_FALSE(messenger.loadNextHeld()) << "nothing left to load";
    const MethodReply later = qvtest::await(messenger.invokeMethod(channel, "echo", "4"));
    EXPECT_EQ(later.ok() ? later.value.toString() : later.errorCode, c.later);
    messenger.setMethodHandler(channel, nullptr);
  }
}

// A channel that has its handler already is not held, and a plug-in's loads
// run one by one in the order they were added.
TEST(Channels, LoadsRunInOrderAndAServedChannelIsNotHeld) {
  auto& messenger = Messenger::instance();
  messenger.setMethodHandler("test/served", [](auto, auto, auto r) { r->success("served"); });
  QStringList loaded;
  // Comes after the handler was set, so the channel is left unheld and this callback must not run
  // at all; "served" is missing from the expected list below.
  messenger.holdUntilLoaded({"test/served"}, [&] { loaded << "served"; });
  messenger.holdUntilLoaded({"test/first", "test/first2"}, [&] { loaded << "first"; });
  messenger.holdUntilLoaded({"test/second"}, [&] { loaded << "second"; });
  EXPECT_FALSE(messenger.isHeld("test/served"));
  EXPECT_TRUE(messenger.isHeld("test/first2"));
  EXPECT_EQ(qvtest::await(messenger.invokeMethod("test/served", "x")).value.toString(), "served");
  // A call on the second plug-in's channel loads it ahead of the first.
  EXPECT_EQ(qvtest::await(messenger.invokeMethod("test/second", "x")).errorCode, "no_handler");
  // The call above has already used up the second load, so the loop finds just the first one,
  // which gives second, first. loadNextHeld returns false once nothing is held, and that ends the
  // loop.
  while (messenger.loadNextHeld()) {
  }
  EXPECT_EQ(loaded, (QStringList{"second", "first"}));
  EXPECT_FALSE(messenger.isHeld("test/first"));
  EXPECT_FALSE(messenger.isHeld("test/first2"));
  messenger.setMethodHandler("test/served", nullptr);
}

TEST(EngineStart, MissingLibraryOrEntryPointGivesNoController) {
  Project missing(QDir::temp().filePath("no-such-app.so"));
  EXPECT_EQ(QvViewControllerCreate(100, 100, &missing.props), nullptr);

  // A real shared library without the entry point: the engine itself.
  Project noEntry(qEnvironmentVariable("QV_RUNTIME_DIR") + "/libquorvane_engine.so");
  EXPECT_EQ(QvViewControllerCreate(100, 100, &noEntry.props), nullptr);
}

TEST(EngineStart, EntryGetsArgumentsAndFirstFrameIsReported) {
  Project p(appLibrary(), {"--flag", "ค่า ไทย", ""});
  QvViewControllerRef c = QvViewControllerCreate(320, 200, &p.props);
  ASSERT_NE(c, nullptr);
  QvEngineRef engine = QvViewControllerGetEngine(c);
  ASSERT_NE(engine, nullptr);
  ASSERT_NE(QvViewControllerGetView(c), nullptr);

  int frames = 0;
  QvEngineSetNextFrameCallback(
      engine, [](void* d) { ++*static_cast<int*>(d); }, &frames);
  QvViewControllerForceRedraw(c);
  ASSERT_TRUE(qvtest::waitUntil([&] { return frames > 0; }));
  // A second redraw after the callback has fired: the count staying at 1 shows that it was set for
  // one frame and not for all later ones.
  QvViewControllerForceRedraw(c);
  qvtest::processEvents();
  EXPECT_EQ(frames, 1) << "the callback runs once";

  EXPECT_EQ(qv::launchArguments(), (QStringList{"--flag", "ค่า ไทย", ""}));
  auto* e = quorvane::Engine::fromRef(engine);
  ASSERT_NE(e->rootWidget(), nullptr);
  EXPECT_EQ(e->rootWidget()->windowTitle(), "POS Quorvane");
  EXPECT_TRUE(e->assetsPath().endsWith("/data/assets"));
  QvViewControllerDestroy(c);
}

// A plug-in the host opens later is loaded once the application's first
// frame is on screen, not when the hidden view is laid out off screen.
TEST(EngineStart, DeferredPluginLoadsAfterTheFirstFrameOnScreen) {
  Project p(appLibrary());
  QvViewControllerRef c = QvViewControllerCreate(320, 200, &p.props);
  ASSERT_NE(c, nullptr);
  QvEngineRef engine = QvViewControllerGetEngine(c);
  struct Loaded {
    int times = 0;
    bool rootShown = false;
  } loaded;
  const char* channels[] = {"test/later"};
  QvEngineAddDeferredPlugin(
      engine, channels, 1,
      [](QvEngineRef e, void* data) {
        auto* l = static_cast<Loaded*>(data);
        ++l->times;
        QWidget* root = quorvane::Engine::fromRef(e)->rootWidget();
        l->rootShown = root && root->isVisible();
        QvEngineGetPluginRegistrarForName(e, "LaterPlugin");
        Messenger::instance().setMethodHandler("test/later", [](auto, auto, auto r) { r->success("later"); });
      },
      &loaded);
  auto* e = quorvane::Engine::fromRef(engine);
  ASSERT_TRUE(qvtest::waitUntil([&] { return e->rootWidget() != nullptr; }));
  int frames = 0;
  QvEngineSetNextFrameCallback(
      engine, [](void* d) { ++*static_cast<int*>(d); }, &frames);
  // The view has not been shown yet, so this frame is laid out off screen. It still counts for the
  // next-frame callback, but must not set off the deferred load.
  QvViewControllerForceRedraw(c);
  ASSERT_TRUE(qvtest::waitUntil([&] { return frames > 0; }));
  qvtest::processEvents();
  EXPECT_EQ(loaded.times, 0) << "loaded before the frame was on screen";
  EXPECT_TRUE(Messenger::instance().isHeld("test/later"));

  e->viewWidget()->show();
  ASSERT_TRUE(qvtest::waitUntil([&] { return loaded.times > 0; }));
  EXPECT_TRUE(loaded.rootShown);
  EXPECT_TRUE(e->registeredPlugins().contains("LaterPlugin"));
  EXPECT_EQ(qvtest::await(Messenger::instance().invokeMethod("test/later", "x")).value.toString(), "later");
  qvtest::processEvents();
  EXPECT_EQ(loaded.times, 1);
  QvViewControllerDestroy(c);
}

// The start-up bench's end point: the time is written once the watched
// content has been painted in a window on screen, not when the window is
// rendered off screen while hidden (as the engine lays out its first frame),
// nor for a paint of a widget outside the content.
TEST(FirstFrameStamp, WrittenAfterTheContentsFirstPaintOnScreenOnly) {
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("first-frame"));
  QWidget window;
  window.resize(240, 120);
  auto* layout = new QVBoxLayout(&window);
  auto* content = new QLabel(QStringLiteral("ร้าน"), &window);
  layout->addWidget(content);
  EXPECT_FALSE(quorvane::firstframe::watchFromEnvironment(content)) << "nothing is watched unless asked";
  // The variable is set just around the call. The stamp is written after it has been unset, so the
  // path must be taken over when watching starts.
  qputenv("QV_FIRST_FRAME_STAMP", QFile::encodeName(file));
  const bool watching = quorvane::firstframe::watchFromEnvironment(content);
  qunsetenv("QV_FIRST_FRAME_STAMP");
  ASSERT_TRUE(watching);

  const long long before = quorvane::firstframe::monotonicNs();
  // Rendering the hidden window paints the label into an image, and the second window gets a paint
  // on screen without holding the label. Neither may write the file.
  QImage offScreen(window.size(), QImage::Format_ARGB32_Premultiplied);
  window.render(&offScreen);
  QWidget elsewhere;
  elsewhere.resize(50, 50);
  elsewhere.show();
  ASSERT_TRUE(qvtest::waitUntil([&] { return elsewhere.isVisible(); }));
  QCoreApplication::processEvents();
  EXPECT_FALSE(QFile::exists(file)) << "written before the content was on screen";

  window.show();
  ASSERT_TRUE(qvtest::waitUntil([&] { return QFile::exists(file); }));
  QFile stamp(file);
  ASSERT_TRUE(stamp.open(QIODevice::ReadOnly));
  const QByteArray line = stamp.readAll().trimmed();
  ASSERT_TRUE(line.startsWith("first-frame-ns ")) << line.constData();
  // The prefix with its space is 15 characters long, so the number starts at index 15; text that
  // is no number would give 0.
  const long long at = line.mid(15).toLongLong();
  EXPECT_GE(at, before);
  EXPECT_LE(at, quorvane::firstframe::monotonicNs());
}
