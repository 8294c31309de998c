// The registry value, console, debugger, COM, command line and UTF-16 text
// calls of the stand-in.
#include <QFile>
#include <QGuiApplication>
#include <QPalette>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <unistd.h>

#include "qv_standin_bridge.h"
#include "standin_internal.h"

namespace qvstandin {
namespace {

DWORD g_lastError = 0;

std::map<std::wstring, std::optional<DWORD>>& registryOverrides() {
  static std::map<std::wstring, std::optional<DWORD>> values;
  return values;
}
std::wstring registryPath(const std::wstring& subKey, const std::wstring& value) { return subKey + L"|" + value; }

std::optional<bool> g_debuggerOverride;
std::string g_consolePath;
int g_comInitCount = 0;

std::u16string g_commandLine16;
std::wstring g_commandLine;
size_t g_argumentsStart = 0;

// The system's own app mode: light when the application palette's window
// colour is light.
std::optional<DWORD> systemAppsUseLightTheme() {
  if (!qGuiApp) return std::nullopt;
  return QGuiApplication::palette().color(QPalette::Window).lightness() >= 128 ? 1 : 0;
}

// UTF-8 bytes to UTF-16 units; surrogates encoded in three bytes stay
// unpaired units and a byte that starts no valid sequence becomes 0xDC00 + b.
std::u16string decodeArgument(const std::string& s) {
  std::u16string out;
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const size_t n = s.size();
  size_t i = 0;
  auto cont = [&](size_t k) { return i + k < n && (p[i + k] & 0xC0) == 0x80; };
  while (i < n) {
    const unsigned char b = p[i];
    if (b < 0x80) {
      out.push_back(b);
      i += 1;
    } else if (b >= 0xC2 && b <= 0xDF && cont(1)) {
      out.push_back(static_cast<char16_t>(((b & 0x1F) << 6) | (p[i + 1] & 0x3F)));
      i += 2;
    } else if (b >= 0xE0 && b <= 0xEF && cont(1) && cont(2)) {
      const char32_t c = ((b & 0x0F) << 12) | ((p[i + 1] & 0x3F) << 6) | (p[i + 2] & 0x3F);
      if (c < 0x800) {
        out.push_back(static_cast<char16_t>(0xDC00 + b));
        i += 1;
        continue;
      }
      out.push_back(static_cast<char16_t>(c));
      i += 3;
    } else if (b >= 0xF0 && b <= 0xF4 && cont(1) && cont(2) && cont(3)) {
      char32_t c = ((b & 0x07) << 18) | ((p[i + 1] & 0x3F) << 12) | ((p[i + 2] & 0x3F) << 6) | (p[i + 3] & 0x3F);
      if (c < 0x10000 || c > 0x10FFFF) {
        out.push_back(static_cast<char16_t>(0xDC00 + b));
        i += 1;
        continue;
      }
      c -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
      i += 4;
    } else {
      out.push_back(static_cast<char16_t>(0xDC00 + b));
      i += 1;
    }
  }
  return out;
}

// Quotes one argument so that CommandLineToArgvW gives it back unchanged.
std::u16string quoteArgument(const std::u16string& arg) {
  if (!arg.empty() && arg.find_first_of(u" \t\n\v\"") == std::u16string::npos) return arg;
  std::u16string out = u"\"";
  size_t backslashes = 0;
  for (char16_t c : arg) {
    if (c == u'\\') {
      ++backslashes;
      continue;
    }
    if (c == u'"')
      out.append(backslashes * 2 + 1, u'\\');
    else
      out.append(backslashes, u'\\');
    backslashes = 0;
    out.push_back(c);
  }
  out.append(backslashes * 2, u'\\');
  out.push_back(u'"');
  return out;
}

}  // namespace

void setRegistryDword(const std::wstring& sub_key, const std::wstring& value, std::optional<DWORD> data) {
  registryOverrides()[registryPath(sub_key, value)] = data;
}

void clearRegistryOverrides() { registryOverrides().clear(); }

void setDebuggerPresent(std::optional<bool> present) { g_debuggerOverride = present; }

bool comInitialized() { return g_comInitCount > 0; }

void recordCommandLine(int argc, const char* const* argv) {
  g_commandLine16.clear();
  g_argumentsStart = 0;
  for (int i = 0; i < argc; ++i) {
    const std::u16string arg = decodeArgument(argv[i] ? argv[i] : "");
    if (i > 0) g_commandLine16.push_back(u' ');
    if (i == 1) g_argumentsStart = g_commandLine16.size();
    // The program name is taken up to the next quote when quoted, so it is
    // never split on backslashes.
    g_commandLine16 += (i == 0) ? (u"\"" + arg + u"\"") : quoteArgument(arg);
  }
  if (argc <= 1) g_argumentsStart = g_commandLine16.size();
  g_commandLine.assign(g_commandLine16.begin(), g_commandLine16.end());
}

LPWSTR commandLineAfterProgramName() { return g_commandLine.data() + g_argumentsStart; }

void setLastError(DWORD error) { g_lastError = error; }

}  // namespace qvstandin

using namespace qvstandin;

extern "C" {

DWORD GetLastError(void) { return g_lastError; }

LSTATUS RegGetValueW(HKEY key, LPCWSTR sub_key, LPCWSTR value, DWORD flags, DWORD* type, void* data, DWORD* data_size) {
  if (key != HKEY_CURRENT_USER || !sub_key || !value || !(flags & RRF_RT_REG_DWORD)) return ERROR_FILE_NOT_FOUND;
  std::optional<DWORD> found;
  auto it = registryOverrides().find(registryPath(sub_key, value));
  if (it != registryOverrides().end()) {
    found = it->second;
  } else if (std::wstring(sub_key) == L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize" &&
             std::wstring(value) == L"AppsUseLightTheme") {
    found = systemAppsUseLightTheme();
  }
  if (!found) return ERROR_FILE_NOT_FOUND;
  if (type) *type = 4;  // REG_DWORD
  if (!data_size) return data ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
  if (!data) {
    *data_size = sizeof(DWORD);
    return ERROR_SUCCESS;
  }
  if (*data_size < sizeof(DWORD)) {
    *data_size = sizeof(DWORD);
    return ERROR_MORE_DATA;
  }
  *static_cast<DWORD*>(data) = *found;
  *data_size = sizeof(DWORD);
  return ERROR_SUCCESS;
}

BOOL AttachConsole(DWORD process_id) {
  if (process_id != ATTACH_PARENT_PROCESS) return FALSE;
  // The parent's console: a terminal this process was started from.
  if (qEnvironmentVariable("QV_STANDIN_NO_PARENT_CONSOLE") == "1") return FALSE;
  return (isatty(STDOUT_FILENO) || isatty(STDERR_FILENO)) ? TRUE : FALSE;
}

BOOL AllocConsole(void) {
  if (!g_consolePath.empty()) return FALSE;  // one console per process
  // Test seam: the "new console" is this file; otherwise the controlling
  // terminal, when there is one.
  const QString file = qEnvironmentVariable("QV_STANDIN_CONSOLE_FILE");
  std::string path = file.isEmpty() ? std::string("/dev/tty") : file.toStdString();
  FILE* probe = std::fopen(path.c_str(), "a");
  if (!probe) return FALSE;
  std::fclose(probe);
  g_consolePath = path;
  return TRUE;
}

BOOL IsDebuggerPresent(void) {
  if (g_debuggerOverride) return *g_debuggerOverride ? TRUE : FALSE;
  const QString env = qEnvironmentVariable("QV_STANDIN_DEBUGGER_PRESENT");
  if (!env.isEmpty()) return env == "1" ? TRUE : FALSE;
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return FALSE;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith("TracerPid:")) return line.mid(10).trimmed().toInt() != 0 ? TRUE : FALSE;
  }
  return FALSE;
}

int freopen_s(FILE** result, const char* path, const char* mode, FILE* stream) {
  if (!path || !mode || !stream) return EINVAL;
  std::string target = path;
  std::string how = mode;
  if (target == "CONOUT$") {
    if (g_consolePath.empty()) return ENOENT;
    target = g_consolePath;
    // Both standard streams share the console; neither may cut the other off.
    if (!how.empty() && how[0] == 'w') how[0] = 'a';
  }
  FILE* f = std::freopen(target.c_str(), how.c_str(), stream);
  if (result) *result = f;
  return f ? 0 : (errno ? errno : EIO);
}

HRESULT CoInitializeEx(LPVOID, DWORD apartment) {
  if (apartment != COINIT_APARTMENTTHREADED) return E_INVALIDARG;
  return g_comInitCount++ == 0 ? S_OK : S_FALSE;
}

void CoUninitialize(void) {
  if (g_comInitCount > 0) --g_comInitCount;
}

LPWSTR GetCommandLineW(void) { return g_commandLine.data(); }

// Splits a command line by the rules of the Windows C runtime: whitespace
// separates; quotes group; 2n backslashes before a quote give n backslashes
// and the quote toggles; 2n+1 give n backslashes and a literal quote; a
// doubled quote inside quotes is a literal quote. The program name ends at
// the first whitespace, or at the closing quote when it starts with one.
LPWSTR* CommandLineToArgvW(LPCWSTR command_line, int* argc) {
  if (!argc) {
    g_lastError = ERROR_INVALID_PARAMETER;
    return nullptr;
  }
  std::vector<std::wstring> args;
  const std::wstring line = command_line ? command_line : L"";
  size_t i = 0;
  // Program name.
  std::wstring program;
  if (i < line.size() && line[i] == L'"') {
    ++i;
    while (i < line.size() && line[i] != L'"') program.push_back(line[i++]);
    if (i < line.size()) ++i;
  } else {
    while (i < line.size() && line[i] != L' ' && line[i] != L'\t') program.push_back(line[i++]);
  }
  args.push_back(program);
  for (;;) {
    while (i < line.size() && (line[i] == L' ' || line[i] == L'\t')) ++i;
    if (i >= line.size()) break;
    std::wstring arg;
    bool inQuotes = false;
    while (i < line.size()) {
      const wchar_t c = line[i];
      if (!inQuotes && (c == L' ' || c == L'\t')) break;
      if (c == L'\\') {
        size_t n = 0;
        while (i < line.size() && line[i] == L'\\') {
          ++n;
          ++i;
        }
        if (i < line.size() && line[i] == L'"') {
          arg.append(n / 2, L'\\');
          if (n % 2) {
            arg.push_back(L'"');
            ++i;
          }
        } else {
          arg.append(n, L'\\');
        }
        continue;
      }
      if (c == L'"') {
        if (inQuotes && i + 1 < line.size() && line[i + 1] == L'"') {
          arg.push_back(L'"');
          i += 2;
          continue;
        }
        inQuotes = !inQuotes;
        ++i;
        continue;
      }
      arg.push_back(c);
      ++i;
    }
    args.push_back(arg);
  }
  // One block, as the system hands it out, freed with LocalFree.
  size_t bytes = (args.size() + 1) * sizeof(LPWSTR);
  for (const auto& a : args) bytes += (a.size() + 1) * sizeof(wchar_t);
  auto* block = static_cast<char*>(std::malloc(bytes));
  if (!block) return nullptr;
  auto** table = reinterpret_cast<LPWSTR*>(block);
  auto* text = reinterpret_cast<wchar_t*>(block + (args.size() + 1) * sizeof(LPWSTR));
  for (size_t k = 0; k < args.size(); ++k) {
    table[k] = text;
    std::memcpy(text, args[k].c_str(), (args[k].size() + 1) * sizeof(wchar_t));
    text += args[k].size() + 1;
  }
  table[args.size()] = nullptr;
  *argc = static_cast<int>(args.size());
  return table;
}

HLOCAL LocalFree(HLOCAL memory) {
  std::free(memory);
  return nullptr;
}

// UTF-16 (one code unit per wchar_t) to UTF-8. With WC_ERR_INVALID_CHARS an
// unpaired surrogate fails the call; otherwise it becomes U+FFFD.
int WideCharToMultiByte(UINT code_page, DWORD flags, LPCWSTR wide, int wide_length, LPSTR out, int out_size, LPCSTR,
                        BOOL* used_default_char) {
  if (used_default_char) *used_default_char = FALSE;
  if (code_page != CP_UTF8 || !wide || wide_length == 0 || out_size < 0) {
    g_lastError = ERROR_INVALID_PARAMETER;
    return 0;
  }
  const size_t n = wide_length < 0 ? std::wcslen(wide) + 1 : static_cast<size_t>(wide_length);
  std::string utf8;
  for (size_t i = 0; i < n; ++i) {
    unsigned long unit = static_cast<unsigned long>(wide[i]);
    char32_t c;
    if (unit > 0xFFFF) {
      c = 0xFFFD;  // not a UTF-16 code unit
      if (flags & WC_ERR_INVALID_CHARS) {
        g_lastError = ERROR_NO_UNICODE_TRANSLATION;
        return 0;
      }
    } else if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < n && static_cast<unsigned long>(wide[i + 1]) >= 0xDC00 &&
               static_cast<unsigned long>(wide[i + 1]) <= 0xDFFF) {
      c = 0x10000 + ((unit - 0xD800) << 10) + (static_cast<unsigned long>(wide[i + 1]) - 0xDC00);
      ++i;
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      if (flags & WC_ERR_INVALID_CHARS) {
        g_lastError = ERROR_NO_UNICODE_TRANSLATION;
        return 0;
      }
      c = 0xFFFD;
    } else {
      c = static_cast<char32_t>(unit);
    }
    if (c < 0x80) {
      utf8.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      utf8.push_back(static_cast<char>(0xC0 | (c >> 6)));
      utf8.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      utf8.push_back(static_cast<char>(0xE0 | (c >> 12)));
      utf8.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      utf8.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      utf8.push_back(static_cast<char>(0xF0 | (c >> 18)));
      utf8.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      utf8.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      utf8.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  if (out_size == 0) return static_cast<int>(utf8.size());
  if (!out || utf8.size() > static_cast<size_t>(out_size)) {
    g_lastError = ERROR_INSUFFICIENT_BUFFER;
    return 0;
  }
  std::memcpy(out, utf8.data(), utf8.size());
  return static_cast<int>(utf8.size());
}

}  // extern "C"
