// The front half of every picture upload: where the picture comes from (the
// source sheet and the picking), the framing in the crop dialog, and the JPEG
// compression off the UI thread.
//
//   auto sheet = ImageCropperHelper::showSourcePicker(this, title, subtitle);
//   const auto source = co_await std::move(sheet);
//   if (!source) co_return;
//   auto picking = ImageCropperHelper::pickImage(this, *source);
//   const auto path = co_await std::move(picking);
//   if (!path) co_return;
//   auto cropping = ImageCropperHelper::cropAndProcessImage(this, *path, title, 1.0);
//   const auto image = co_await std::move(cropping);
#pragma once

#include <QByteArray>
#include <QString>
#include <QWidget>
#include <optional>
#include <stdexcept>

#include <qcoro/qcorotask.h>

namespace qv::ui {

enum class ImageSource { Camera, Gallery };

struct ProcessedImage {
  QByteArray bytes;   // JPEG, or PNG when compression failed
  QString fileName;   // the picked file's base name with "jpg" or "png"
  QString mediaType;  // "image/jpeg" or "image/png"
};

// What the background worker gets: its own copy of the cropped PNG and the
// aspect ratio the caller asked for.
struct CompressArgs {
  QByteArray bytes;
  double aspectRatio = 1.0;
};

// The picked file could not be read.
class ImageReadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A picked picture file as read by ImageCropperHelper::readPickedFile.
struct PickedFile {
  enum class Status { Read, Unreadable, TooLarge };
  Status status = Status::Unreadable;
  QByteArray bytes;  // the whole file when Read
};

class ImageCropperHelper {
 public:
  ImageCropperHelper() = delete;

  // The sheet with the camera and picture-library tiles; none when closed
  // without a choice.
  static QCoro::Task<std::optional<ImageSource>> showSourcePicker(QWidget* context, QString title, QString subtitle);
  // Whether this machine has a camera the program can open. None on the
  // desktop: the camera tile says so and cannot be chosen.
  static bool cameraAvailable();
  // The picture file from the source: the picture library is the file
  // dialog of the file-selector plug-in, in Thai, opening where the last
  // picture of this run was picked (else in the user's Pictures, else at
  // home); none when cancelled or when the source is not available here.
  static QCoro::Task<std::optional<QString>> pickImage(QWidget* context, ImageSource source);
  // The folder the next picture dialog opens in, and the run's last folder
  // forgotten (the next opens in Pictures again).
  static QString pictureStartFolder();
  static void forgetPictureFolder();

  // The largest picture file a picker takes: every picked file is read
  // whole before it is decoded, so a larger one is refused first.
  static constexpr qint64 kMaxPickedFileBytes = 30 * 1024 * 1024;
  // The error toast of a file over that size.
  static QString tooLargeText();
  // Reads a picked picture file whole. A file over kMaxPickedFileBytes is
  // refused before its contents are read (and the read stops past the cap,
  // for a file that grows meanwhile or a device without a size), with the
  // error toast on context. Every picture picker reads through here.
  static PickedFile readPickedFile(QWidget* context, const QString& path);

  // Reads the file (an ImageReadError reaches the caller; one over the size
  // cap gives none after its toast), opens the crop dialog and compresses
  // the crop in a background worker; none when the dialog was closed, gave
  // nothing or the context went away.
  static QCoro::Task<std::optional<ProcessedImage>> cropAndProcessImage(QWidget* context, QString pickedFile,
                                                                        QString title, double aspectRatio,
                                                                        std::optional<QString> subtitle = std::nullopt);

  // The worker's job: decode, shrink to the size limit (1400 wide for
  // banners of aspect 1.8 and more, else 900 x 900) and encode as JPEG of
  // quality 85; none when any step fails. Touches nothing but its argument.
  static std::optional<QByteArray> compressInIsolate(const CompressArgs& args);
  // The crop's subtitle when the caller gives none.
  static QString defaultSubtitle(double aspectRatio);
  // The picked file's name without its last extension, then "." and ext.
  static QString processedFileName(const QString& pickedFile, const QString& ext);
  // The result for the crop: JPEG from the worker, else the PNG itself.
  static ProcessedImage resultFor(const QString& pickedFile, const QByteArray& png,
                                  const std::optional<QByteArray>& jpeg);
};

}  // namespace qv::ui
