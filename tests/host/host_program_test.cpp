// The host program: text conversion, the command line, wWinMain's exit codes
// (in process and as the real built program), the console under a debugger
// and the icon resource.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/main.h"
#include "qv_standin_bridge.h"
#include "support/test_support.h"
#include "utils.h"

namespace {

struct Utf16Case {
  std::vector<wchar_t> units;  // without the terminating zero
  std::string utf8;
};

TEST(Utf8FromUtf16, ConvertsValidTextAndRejectsUnpairedSurrogates) {
  const std::vector<Utf16Case> cases = {
      {.units = {}, .utf8 = ""},
      {.units = {L'a', L'b', L'c'}, .utf8 = "abc"},
      {.units = {0x0E2A, 0x0E27, 0x0E31, 0x0E2A, 0x0E14, 0x0E35}, .utf8 = "\u0E2A\u0E27\u0E31\u0E2A\u0E14\u0E35"},
      {.units = {0x00E9, L' ', 0x20AC}, .utf8 = "\u00E9 \u20AC"},
      {.units = {0xD83D, 0xDE00}, .utf8 = "\U0001F600"},  // a surrogate pair
      {.units = {0xD800}, .utf8 = ""},                    // high surrogate alone
      {.units = {L'a', 0xDC00, L'b'}, .utf8 = ""},        // low surrogate alone
      {.units = {0xDE00, 0xD83D}, .utf8 = ""},            // a pair in the wrong order
      {.units = {L'x', 0xD83D}, .utf8 = ""},              // cut off after the high half
  };
  for (const auto& c : cases) {
    std::vector<wchar_t> text = c.units;
    text.push_back(0);
    EXPECT_EQ(Utf8FromUtf16(text.data()), c.utf8) << "case of " << c.units.size() << " units";
  }
  EXPECT_EQ(Utf8FromUtf16(nullptr), "");
}

// The result borrows from args, which must outlive it and stay unchanged. There is no closing
// null, so the size has to be passed along.
std::vector<const char*> pointers(const std::vector<std::string>& args) {
  std::vector<const char*> p;
  for (const auto& a : args) p.push_back(a.c_str());
  return p;
}

// The last two are not valid UTF-8: one encodes the lone surrogate D800, the other is a byte that
// never occurs in UTF-8.
const std::vector<std::string> kArguments = {
    "plain",  "with space",         "",         "quote\"inside", "trailing\\", "back\\\\slashes\\\"quote",
    "\t tab", "\u0E44\u0E17\u0E22", "--flag=1", "\xED\xA0\x80",  "\xFF"};
// An argument that cannot be converted comes back empty but keeps its place, so eleven go in and
// eleven come out.
const std::vector<std::string> kExpected = {"plain",
                                            "with space",
                                            "",
                                            "quote\"inside",
                                            "trailing\\",
                                            "back\\\\slashes\\\"quote",
                                            "\t tab",
                                            "\u0E44\u0E17\u0E22",
                                            "--flag=1",
                                            "",
                                            ""};

TEST(CommandLine, ArgumentsComeBackUnchangedWithoutTheProgramName) {
  std::vector<std::string> argv = {"/opt/quorvane/quorvaneapp"};
  argv.insert(argv.end(), kArguments.begin(), kArguments.end());
  auto p = pointers(argv);
  qvstandin::recordCommandLine(static_cast<int>(p.size()), p.data());
  EXPECT_EQ(GetCommandLineArguments(), kExpected);

  const char* only[] = {"quorvaneapp"};
  qvstandin::recordCommandLine(1, only);
  EXPECT_TRUE(GetCommandLineArguments().empty());
}

TEST(WinMain, ArgumentsReachTheApplicationEntryAndClosingReturnsZero) {
  std::vector<std::string> argv = {"quorvaneapp"};
  argv.insert(argv.end(), kArguments.begin(), kArguments.end());
  auto p = pointers(argv);
  qvstandin::recordCommandLine(static_cast<int>(p.size()), p.data());
  // Makes the window close by itself once shown; wWinMain runs in this process and would otherwise
  // not return. The switch outlasts the call, hence the reset right after it.
  qvstandin::setCloseWhenShown(true);
  const int code =
      wWinMain(GetModuleHandleW(nullptr), nullptr, qvstandin::commandLineAfterProgramName(), SW_SHOWNORMAL);
  qvstandin::setCloseWhenShown(false);
  EXPECT_EQ(code, 0);
  QStringList expected;
  for (const auto& e : kExpected) expected << QString::fromStdString(e);
  EXPECT_EQ(qv::launchArguments(), expected);
  EXPECT_FALSE(qvstandin::comInitialized());
  qvtest::processEvents();
}

TEST(WinMain, WindowThatCannotBeCreatedEndsWithOne) {
  const char* argv[] = {"quorvaneapp"};
  qvstandin::recordCommandLine(1, argv);
  qvstandin::setFailWindowCreation(true);
  const int code = wWinMain(GetModuleHandleW(nullptr), nullptr, nullptr, SW_SHOWNORMAL);
  qvstandin::setFailWindowCreation(false);
  EXPECT_EQ(code, 1);
  // COM stays initialised on this path, as the program ends right away.
  EXPECT_TRUE(qvstandin::comInitialized());
  // Makes up for the initialisation left open, so that later tests start without it.
  CoUninitialize();
}

// The real program, started as a child process.
struct ProgramRun {
  // Stays at -1 if the program did not end by itself in time; -2 stands for a crash, and other
  // values come from the program.
  int exitCode = -1;
  QString stdErr;
};

ProgramRun runProgram(const QString& program, const QStringList& args, const QMap<QString, QString>& env) {
  QProcess process;
  QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
  e.insert("QT_QPA_PLATFORM", "offscreen");
  e.insert("LD_LIBRARY_PATH", qEnvironmentVariable("QV_RUNTIME_DIR"));
  // Comes last so that a case can override the inherited environment and the two settings above.
  for (auto it = env.begin(); it != env.end(); ++it) e.insert(it.key(), it.value());
  process.setProcessEnvironment(e);
  process.start(program, args);
  ProgramRun run;
  // Waits up to one minute. After kill a second wait lets the process really end before QProcess
  // is destroyed, and the run goes back with its default values.
  if (!process.waitForFinished(60000)) {
    process.kill();
    process.waitForFinished();
    ADD_FAILURE() << "the program did not end";
    return run;
  }
  run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
  run.stdErr = QString::fromUtf8(process.readAllStandardError());
  return run;
}

// A copy of the program in a folder whose data/ lacks app.so.
QString programWithoutApplication(QTemporaryDir& dir) {
  const QString copy = dir.filePath("quorvaneapp");
  // EXPECT and not ASSERT, which can only be used in functions returning void. QFile::copy does
  // not overwrite, so a folder serves for one copy.
  EXPECT_TRUE(QFile::copy(qEnvironmentVariable("QV_RUNTIME_DIR") + "/quorvaneapp", copy));
  QFile::setPermissions(copy, QFile::permissions(copy) | QFileDevice::ExeOwner);
  QDir(dir.path()).mkpath("data/assets");
  return copy;
}

TEST(Program, ExitCodes) {
  QTemporaryDir dir;
  const QString real = qEnvironmentVariable("QV_RUNTIME_DIR") + "/quorvaneapp";
  const QString broken = programWithoutApplication(dir);
  struct Case {
    QString program;
    QStringList args;
    QMap<QString, QString> env;
    int exitCode;
    QString stdErrHas;
  };
  const Case cases[] = {
      {.program = real,
       .args = {"--any", "ไทย"},
       .env = {{"QV_STANDIN_CLOSE_WHEN_SHOWN", "1"}},
       .exitCode = 0,
       .stdErrHas = {}},
      {.program = broken, .args = {}, .env = {}, .exitCode = 1, .stdErrHas = "cannot load the application library"},
  };
  for (const Case& c : cases) {
    const ProgramRun run = runProgram(c.program, c.args, c.env);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.program.toStdString() << "\n" << run.stdErr.toStdString();
    if (!c.stdErrHas.isEmpty()) {
      EXPECT_TRUE(run.stdErr.contains(c.stdErrHas)) << run.stdErr.toStdString();
    }
  }
}

// The same failing start is run twice: with a debugger the message goes to the new console's file
// and not to stderr; without one no console file appears and stderr gets it.
TEST(Program, UnderADebuggerWithoutConsoleANewConsoleCarriesTheLog) {
  QTemporaryDir dir;
  const QString broken = programWithoutApplication(dir);
  for (bool debugger : {true, false}) {
    // A file of its own for each run, or the one from the debugger run would spoil the check that
    // none exists.
    const QString console = dir.filePath(debugger ? "console-debugger.txt" : "console-none.txt");
    const ProgramRun run = runProgram(broken, {},
                                      {{"QV_STANDIN_NO_PARENT_CONSOLE", "1"},
                                       {"QV_STANDIN_DEBUGGER_PRESENT", debugger ? "1" : "0"},
                                       {"QV_STANDIN_CONSOLE_FILE", console}});
    EXPECT_EQ(run.exitCode, 1);
    QFile f(console);
    if (debugger) {
      ASSERT_TRUE(f.open(QIODevice::ReadOnly));
      EXPECT_TRUE(f.readAll().contains("cannot load the application library"));
      EXPECT_FALSE(run.stdErr.contains("cannot load the application library"));
    } else {
      EXPECT_FALSE(f.exists());
      EXPECT_TRUE(run.stdErr.contains("cannot load the application library"));
    }
  }
}

// The bytes go through uint8_t because char may be signed: 0x80 would otherwise become 0xFF80 and
// overwrite the high byte. Both at and at + 1 must lie inside the array.
uint16_t le16(const QByteArray& b, int at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | (static_cast<uint8_t>(b[at + 1]) << 8));
}
// The high half is widened before the shift. Bytes 16 00 01 00 give 0x0016 and 0x0001, together
// 0x00010016, or 65558.
uint32_t le32(const QByteArray& b, int at) { return le16(b, at) | (uint32_t(le16(b, at + 2)) << 16); }

TEST(Resources, IconGroupHasEverySizeIn32BitColour) {
  QFile f(QStringLiteral(QV_HOST_SOURCE_DIR "/windows/resources/app_icon.ico"));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray ico = f.readAll();
  ASSERT_GE(ico.size(), 6);
  EXPECT_EQ(le16(ico, 2), 1);  // an icon, not a cursor
  const int count = le16(ico, 4);
  std::vector<int> sizes;
  for (int i = 0; i < count; ++i) {
    // Entries of 16 bytes follow the six-byte header, so entry 2 starts at 6 + 32 = 38.
    const int entry = 6 + 16 * i;
    // A side of 256 does not fit in one byte and is stored as 0.
    const int side = static_cast<uint8_t>(ico[entry]) == 0 ? 256 : static_cast<uint8_t>(ico[entry]);
    sizes.push_back(side);
    const uint32_t offset = le32(ico, entry + 12);
    // 32 bytes are enough: the checks below read no further than index 25.
    const QByteArray image = ico.mid(offset, 32);
    if (image.startsWith("\x89PNG")) {
      // In a PNG the signature, chunk head, width and height take 24 bytes; then come the bit
      // depth at 24 and the colour type at 25, where 6 is RGBA.
      EXPECT_EQ(static_cast<uint8_t>(image[25]), 6) << side << " px: PNG without RGBA";
      EXPECT_EQ(static_cast<uint8_t>(image[24]), 8) << side << " px";
    } else {
      // Not a PNG, so a bitmap header starts here, with its bits per pixel at offset 14.
      EXPECT_EQ(le16(image, 14), 32) << side << " px: bits per pixel";
    }
  }
  // Compares the order too: the entries must run from the smallest to the largest.
  EXPECT_EQ(sizes, (std::vector<int>{16, 32, 48, 64, 128, 256}));
}

}  // namespace
