// The discount and banner editors' way out, shown as their screens show
// them: with nothing to lose they leave at once; otherwise the discard
// question comes, its keep button leaves the editor open and its discard
// button closes it; the banner editor does not leave while its picture
// uploads.
#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <functional>
#include <gtest/gtest.h>

#include "core/start_detached.h"
#include "retail/widgets/add_banner_modal.h"
#include "retail/widgets/add_discount_modal.h"
#include "support/test_support.h"
#include "ui/responsive_modal.h"

using namespace qv::retail;

namespace {

QPushButton* visibleButton(const char* name) {
  for (QWidget* top : QApplication::topLevelWidgets())
    for (QPushButton* b : top->findChildren<QPushButton*>(QString::fromLatin1(name)))
      if (b->isVisible()) return b;
  return nullptr;
}

QCoro::Task<> showUntilClosed(QWidget* host, std::function<QWidget*()> build, bool* closed) {
  co_await qv::ui::showResponsiveModal(host, std::move(build), 800, {});
  *closed = true;
}

}  // namespace

TEST(PromotionEditorExit, LeavesAtOnceOrOnlyAfterTheDiscardQuestionsYes) {
  enum class Editor { Discount, Banner };
  struct Case {
    const char* what;
    Editor editor;
    // What is typed into the editor before leaving.
    std::function<void(QWidget*)> type;
    // The question's button pressed; none: no question may come.
    const char* answer;
    bool closes;
  };
  const auto discountName = [](QWidget* w) { static_cast<AddDiscountModal*>(w)->state().name = "ลดครึ่งราคา"; };
  const auto bannerOff = [](QWidget* w) { static_cast<AddBannerModal*>(w)->state().active = false; };
  const Case cases[] = {
      {"discount untouched", Editor::Discount, [](QWidget*) {}, nullptr, true},
      {"discount typed, kept", Editor::Discount, discountName, "question_no", false},
      {"discount typed, discarded", Editor::Discount, discountName, "question_yes", true},
      {"banner untouched", Editor::Banner, [](QWidget*) {}, nullptr, true},
      {"banner switched off, kept", Editor::Banner, bannerOff, "question_no", false},
      {"banner switched off, discarded", Editor::Banner, bannerOff, "question_yes", true},
      {"banner uploading", Editor::Banner,
       [](QWidget* w) {
         auto* b = static_cast<AddBannerModal*>(w);
         b->state().active = false;
         b->state().uploading = true;
       },
       nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QWidget host;
    host.resize(1024, 720);
    host.show();
    QPointer<QWidget> editor;
    bool closed = false;
    const auto build = [&]() -> QWidget* {
      if (c.editor == Editor::Discount)
        editor = new AddDiscountModal([](QVariantMap) {}, {}, {});
      else
        editor = new AddBannerModal(
            {}, std::nullopt, [](QVariantMap) {}, [](QString) -> QCoro::Task<bool> { co_return false; });
      return editor;
    };
    qv::startDetached(showUntilClosed(&host, build, &closed));
    ASSERT_TRUE(qvtest::waitUntil([&] { return editor && editor->isVisible(); }));
    c.type(editor);
    if (c.editor == Editor::Discount)
      qv::startDetached(static_cast<AddDiscountModal*>(editor.data())->requestClose());
    else
      qv::startDetached(static_cast<AddBannerModal*>(editor.data())->requestClose());
    if (c.answer) {
      QPushButton* button = nullptr;
      ASSERT_TRUE(qvtest::waitUntil([&] { return (button = visibleButton(c.answer)) != nullptr; }));
      EXPECT_FALSE(closed) << "left before the question was answered";
      button->click();
    }
    if (c.closes) {
      EXPECT_TRUE(qvtest::waitUntil([&] { return closed; }));
    } else {
      // The question (if any) goes; the editor stays.
      EXPECT_TRUE(qvtest::waitUntil([&] { return !visibleButton("question_yes"); }));
      qvtest::processEvents();
      EXPECT_FALSE(closed);
      EXPECT_TRUE(editor && editor->isVisible());
    }
    EXPECT_FALSE(c.answer == nullptr && visibleButton("question_yes")) << "asked with nothing to lose";
    if (!closed && editor) qv::ui::ResponsiveModal::finish(editor);
    ASSERT_TRUE(qvtest::waitUntil([&] { return closed; }));
  }
}
