// Puts an exported document where the user finds it: written to Downloads
// and shown in the desktop's file manager; when that fails, the Downloads
// copy is taken back and the file is handed to the share facility from the
// temporary folder (a desktop's share saves it where the user chooses).
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <stdexcept>

#include <qcoro/qcorotask.h>

namespace qv {

struct SaveOrShareError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The parts of the machine that saveOrShareFile touches, replaceable in tests.
struct SaveOrShareEnvironment {
  // Downloads folder, or empty when the platform has none.
  std::function<QString()> downloadsDir;
  std::function<QString()> tempDir;
  // Runs program with the arguments (never through a shell) to its end;
  // false when it could not start or failed.
  std::function<QCoro::Task<bool>(QString program, QStringList arguments)> run;
};

SaveOrShareEnvironment defaultSaveOrShareEnvironment();
// nullptr restores the default.
void setSaveOrShareEnvironment(const SaveOrShareEnvironment* env);

// Only the base name of fileName is used: separators, ".." and control
// characters are removed. Throws SaveOrShareError when sharing fails too.
QCoro::Task<> saveOrShareFile(QByteArray bytes, QString fileName, QString mimeType, QString shareText);

// The name that saveOrShareFile writes under.
QString safeFileName(const QString& fileName);

}  // namespace qv
