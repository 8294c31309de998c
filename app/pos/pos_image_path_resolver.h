// Where the POS keeps product picture files, and how a stored picture path is
// turned back into a usable one after the application folder moved.
#pragma once

#include <QString>
#include <QVariant>
#include <optional>

namespace qv {

class PosImagePathResolver {
 public:
  PosImagePathResolver() = delete;

  // A usable path for a stored one: the path itself when its file exists,
  // else the same file name inside the current image folder when it exists
  // there; nothing for an empty, "null" or vanished path.
  static std::optional<QString> resolve(const QVariant& path);

  // The image folder of the last POS screen that prepared one ("" at first).
  static QString imageDirectory();
  static void setImageDirectory(const QString& dir);
  // <application data>/pos_images/<brand>.
  static QString imageFolderFor(const QString& brandId);
  // Ids from outside become file-name parts: anything but letters, digits,
  // "-" and "_" turns into "_", so no id can point outside the folder.
  static QString safeNamePart(const QString& text);

  // Forgets the decoded picture of a file, so the next paint reads it anew
  // (picture elements keep decoded files in the shared image cache).
  static void evictDecoded(const QString& path);

  // Stores asked for another caching pass while one was running.
  static bool takeRerun(const QString& brandId);
  static void askRerun(const QString& brandId);
};

}  // namespace qv
