// The editors' glide to the end of their form once a group or line is added,
// and their square picture's pick and crop.
#include <QApplication>
#include <QFileDialog>
#include <QImage>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

#include "core/start_detached.h"
#include "file_selector/file_dialog_observer.h"
#include "file_selector/file_selector_plugin.h"
#include "menu/editor_parts.h"
#include "quorvane/engine.h"
#include "support/fake_time_source.h"
#include "support/test_support.h"
#include "ui/widgets/app_crop_dialog.h"

namespace {

// A 200-pixel window on a form of the given height.
struct Form {
  // The body keeps its fixed size, so a height of 1000 in the 200-pixel window leaves roughly 800
  // pixels to scroll.
  explicit Form(int height) {
    area = std::make_unique<QScrollArea>();
    area->resize(240, 200);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    body = new QWidget;
    body->setFixedSize(200, height);
    area->setWidget(body);
  }
  QScrollBar* bar() const { return area->verticalScrollBar(); }
  std::unique_ptr<QScrollArea> area;
  // Owned by the scroll area from setWidget on: it goes when area goes and must not be deleted
  // separately.
  QWidget* body = nullptr;
};

TEST(EditorParts, GlideToEndReachesTheEndEvenWhenTheFormGrowsOnTheWay) {
  struct Case {
    const char* name;
    bool shown;
    int grownTo;  // the form's height halfway through, 0 for no change
  };
  const Case cases[] = {
      {"a form that keeps its size", true, 0},
      {"a form that grows by more than the glide's lead", true, 1600},
      {"a hidden form stays where it is", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    qvtest::FakeTimeSource clock;
    // Declared before the form, so the form is destroyed while the fake clock is still in place.
    qvtest::FakeTimeScope scope{clock};
    Form form(1000);
    if (c.shown) form.area->show();
    QApplication::processEvents();
    // setValue clamps to the bar's range, hence the event turn before it. Starting at 100 tells a
    // form that stayed put from one sent to the top or to the end.
    form.bar()->setValue(100);
    qv::menu::glideToEnd(form.area.get());
    QApplication::processEvents();  // the glide starts on the next turn
    clock.advance(150);
    if (c.shown) {
      EXPECT_GT(form.bar()->value(), 100);
    }
    if (c.grownTo) {
      // Growing from 1000 to 1600 moves the bar's maximum 600 further down, so a glide still aimed
      // at the end it saw when it started would stop short and fail the check below.
      form.body->setFixedSize(200, c.grownTo);
      QApplication::processEvents();
    }
    clock.advance(400);
    if (c.shown) {
      // With an empty range, value and maximum would both be 0 and the next check would pass
      // without any scrolling.
      EXPECT_GT(form.bar()->maximum(), 0);
      EXPECT_EQ(form.bar()->value(), form.bar()->maximum());
    } else {
      EXPECT_EQ(form.bar()->value(), 100);
    }
  }
}

TEST(EditorParts, GlideToEndOfAFormGoneBeforeTheNextTurnDoesNothing) {
  qvtest::FakeTimeSource clock;
  qvtest::FakeTimeScope scope{clock};
  auto form = std::make_unique<Form>(1000);
  form->area->show();
  QApplication::processEvents();
  qv::menu::glideToEnd(form->area.get());
  // The area goes after the glide is asked for but before the event turn that would start it, so
  // the delayed start must cope with a dead target and leave no timer on the clock.
  form.reset();
  QApplication::processEvents();
  clock.advance(400);
  EXPECT_EQ(clock.pendingCount(), 0);
  qv::menu::glideToEnd(nullptr);
  QApplication::processEvents();
  EXPECT_EQ(clock.pendingCount(), 0);
}

// The picker from either source (no camera here: the camera hands over to
// the picture library), then the 1:1 crop; a step left or failing, or the
// editor gone, gives no picture and throws nothing.
TEST(EditorParts, PickAndCropSquareGivesTheCroppedPictureOrNone) {
  static quorvane::PluginRegistrar registrar(QStringLiteral("FileSelectorPlugin"));
  FileSelectorPluginRegisterWithRegistrar(reinterpret_cast<QvPluginRegistrarRef>(&registrar));
  QTemporaryDir dir;
  const QString picture = dir.filePath("dish.png");
  // The picture is deliberately not square: equal sides in the result can then only come from the
  // crop.
  QImage img(900, 600, QImage::Format_RGB32);
  img.fill(Qt::darkGreen);
  ASSERT_TRUE(img.save(picture));
  const QString gone = dir.filePath("gone.png");  // picked, then not there to read
  enum class Crop { Confirm, Cancel, CloseEditor };
  struct Case {
    const char* what;
    qv::ui::ImageSource source;
    QString file;  // empty: the file dialog is cancelled
    // Read only by the rows that reach the crop dialog; a cancelled file dialog or an unreadable
    // file carries Confirm as a filler.
    Crop crop;
    bool picture;
  };
  const Case cases[] = {
      {"from the library", qv::ui::ImageSource::Gallery, picture, Crop::Confirm, true},
      {"the camera hands over to the library", qv::ui::ImageSource::Camera, picture, Crop::Confirm, true},
      {"file dialog cancelled", qv::ui::ImageSource::Gallery, {}, Crop::Confirm, false},
      {"crop cancelled", qv::ui::ImageSource::Gallery, picture, Crop::Cancel, false},
      {"a file that cannot be read", qv::ui::ImageSource::Gallery, gone, Crop::Confirm, false},
      {"editor closed during the crop", qv::ui::ImageSource::Gallery, picture, Crop::CloseEditor, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto editor = std::make_unique<QWidget>();
    editor->resize(1024, 720);
    editor->show();
    int dialogs = 0;
    // The path is captured by copy and the answer put off to the next event turn, after the
    // observer has returned. With the dialog as its context, the timer is dropped if the dialog
    // goes first.
    qvfileselector::setDialogObserverForTesting([&, file = c.file](QFileDialog* fd) {
      ++dialogs;
      QTimer::singleShot(0, fd, [fd, file] {
        if (file.isEmpty()) {
          // QFileDialog makes done() protected; the call through QDialog reaches the same virtual
          // method.
          static_cast<QDialog*>(fd)->done(QDialog::Rejected);
          return;
        }
        // Emitted by hand because done() does not pass through accept(), where QFileDialog would
        // emit it; it comes first so that the path is known before the dialog closes.
        emit fd->filesSelected({file});
        static_cast<QDialog*>(fd)->done(QDialog::Accepted);
      });
    });
    // Kept apart from the picture, since an empty picture is a valid outcome. An exception in the
    // coroutine would leave this false and fail the wait below.
    bool done = false;
    std::optional<qv::ui::ProcessedImage> image;
    // The captures live in this lambda object and not in the coroutine's frame, so it has to stay
    // a named local until the coroutine ends. The QPointer turns null when the editor is
    // destroyed.
    const auto run = [&](QPointer<QWidget> context) -> QCoro::Task<> {
      auto picking = qv::menu::pickAndCropSquare(context, c.source, QStringLiteral("ครอปรูปเมนู"), "a picture");
      image = co_await std::move(picking);
      done = true;
    };
    qv::startDetached(run(editor.get()));
    if (!c.file.isEmpty() && c.file != gone) {
      qv::ui::AppCropDialog* crop = nullptr;
      ASSERT_TRUE(qvtest::waitUntil([&] {
        // Searched afresh on each poll, as the dialog appears only once the file has been read; it
        // is ready for a click when visible and holding a picture.
        for (auto* d : editor->findChildren<qv::ui::AppCropDialog*>())
          if (d->isVisible() && d->imageSize()) crop = d;
        return crop != nullptr;
      }));
      if (c.crop == Crop::CloseEditor)
        editor.reset();
      else
        crop->findChild<QPushButton*>(c.crop == Crop::Confirm ? "crop_confirm" : "crop_cancel")->click();
    }
    ASSERT_TRUE(qvtest::waitUntil([&] { return done; }));
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(image.has_value(), c.picture);
    if (image) {
      QImage back;
      ASSERT_TRUE(back.loadFromData(image->bytes));
      EXPECT_EQ(back.width(), back.height());
    }
  }
  // The observer refers to the loop's own dialog counter, which is gone by now.
  qvfileselector::setDialogObserverForTesting(nullptr);
}

}  // namespace
