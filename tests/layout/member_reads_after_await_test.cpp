// The check that no member coroutine of the back office touches its object
// after a wait without checking that it still exists: the finder on a table
// of shapes (each fault in its smallest form, and the safe forms beside it),
// then the folders of the back office.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <gtest/gtest.h>

#include "layout/member_reads_after_await.h"
#include "support/test_support.h"

namespace {

// A class of a screen's state and one of its coroutines around `body` (its
// macro split in two, so that the build's moc step does not take this file
// for a class of its own).
QString withClass(const char* body) {
  return QStringLiteral(R"(
class PageState : public QObject {
  Q_)"
                        R"(OBJECT
 public:
  explicit PageState(QObject* parent = nullptr);
  QCoro::Task<> run();
  static QCoro::Task<> helper(QString id);
  std::optional<QString> brandId;
  QList<QVariantMap> items;
  std::function<void(QString)> openPos;
  int count = 10;
 signals:
  void changed();
 private:
  QString key(const QString& option) const { return option + brand_; }
  struct Steps {
    QString store;
    bool skip = false;
  };
  QString brand_;
  bool mounted_ = true;
};
QCoro::Task<> PageState::run() {
%1
}
)")
      .arg(QString::fromUtf8(body));
}

TEST(MemberReadsAfterAwait, TheShapeIsFoundAndTheSafeFormsPass) {
  struct Case {
    const char* body;
    QStringList found;  // the members reported
  };
  const Case cases[] = {
      // The fault: the object is touched after a wait, unchecked.
      {.body = "auto t = save();\nco_await std::move(t);\nuse(brand_);", .found = {"brand_"}},
      {.body = "co_await save();\nemit changed();", .found = {"changed"}},
      {.body = "co_await save();\nif (mounted_) openPos(*brandId);", .found = {"mounted_", "openPos", "brandId"}},
      {.body = "QPointer<PageState> self(this);\nco_await save();\nif (!self) log();\nitems.clear();",
       .found = {"items"}},
      {.body = "brandId = co_await read();", .found = {"brandId"}},
      {.body = "QPointer<PageState> self(this);\ntry {\n  co_await save();\n} catch (...) {\n  count = 0;\n}",
       .found = {"count"}},
      {.body = "co_await save();\nconst QString k = key(\"x\");", .found = {"key"}},
      {.body = "co_await save();\nstart(QPointer<QObject>(this));", .found = {"this"}},
      {.body = "co_await save();\nthis->count = 1;", .found = {"count"}},
      {.body = "QPointer<PageState> self(this);\nco_await save();\nif (self && ready) x();\ncount = 1;",
       .found = {"count"}},
      {.body = "QPointer<PageState> self(this);\nco_await save();\nif (!self && ready) co_return;\ncount = 1;",
       .found = {"count"}},
      {.body = "if (count > 0) co_await save();\nemit changed();", .found = {"changed"}},
      {.body = "QPointer<PageState> self(this);\ntry {\n  co_await save();\n} catch (...) {\n"
               "  if (!self) co_return;\n}\nemit changed();",
       .found = {"changed"}},
      // Safe: before the first wait (the awaited operand too), guarded,
      // reached through the pointer, copied first, shadowed by a local, on a
      // branch no wait came before, or held by a share of the object.
      {.body = "co_await use(brand_);", .found = {}},
      {.body = "if (count > 0) {\n  co_await save();\n  co_return;\n}\nemit changed();", .found = {}},
      {.body = "if (count > 0) {\n  co_await save();\n} else {\n  emit changed();\n}", .found = {}},
      {.body = "QPointer<PageState> self(this);\ntry {\n  co_await save();\n  if (!self) co_return;\n} catch (...) {\n"
               "  if (!self) co_return;\n}\nemit changed();",
       .found = {}},
      {.body = "auto keep = shared_from_this();\nco_await save();\nemit changed();", .found = {}},
      {.body = "const QString b = brand_;\nemit changed();\nco_await save(b);\nuse(b);", .found = {}},
      {.body = "QPointer<PageState> self(this);\nco_await save();\nif (!self) co_return;\nemit changed();",
       .found = {}},
      {.body = "QPointer<PageState> self(this);\nco_await save();\nif (!self || !mounted_) co_return;\ncount = 1;",
       .found = {}},
      {.body = "QPointer<PageState> self(this);\nco_await save();\nif (!self) {\n  log();\n  co_return;\n}\ncount = 1;",
       .found = {}},
      {.body = "QPointer<PageState> self(this);\nco_await save();\nif (self && self->mounted_) {\n  emit changed();\n}",
       .found = {}},
      {.body = "QPointer<PageState> self(this);\nco_await save();\nif (self) self->count = 1;\nself->items.clear();",
       .found = {}},
      {.body = "co_await save();\nconst int count = 2;\nuse(count);", .found = {}},
      {.body = "co_await save();\nfor (const QVariantMap& items : list) use(items);", .found = {}},
      {.body = "co_await save();\nauto f = [&](QString brandId) { use(brandId); };", .found = {}},
      {.body = "co_await save();\nSteps s{.store = x};\nuse(PageState::helper(s.store));", .found = {}},
      {.body = "co_await save();\nstartDetached([](QPointer<PageState> p) -> QCoro::Task<> { co_await x(); }(this));",
       .found = {"this"}},
      {.body = "startDetached([]() -> QCoro::Task<> { co_await x(); }());\nemit changed();", .found = {}},
      // Comments and literals are no code.
      {.body = "co_await save();\n// emit changed();\nlog(\"brand_\");", .found = {}},
  };
  for (const Case& c : cases) {
    const QString source = withClass(c.body);
    const auto members = qvlayout::classMembers(source);
    QStringList reported;
    for (const auto& hit : qvlayout::findMemberReadsAfterAwait(source, members))
      reported << hit.code.section(QStringLiteral(": "), 1);
    EXPECT_EQ(reported, c.found) << c.body;
  }
  // The class's members are read from its body: data, functions and signals,
  // not static functions, nested types or their fields.
  const auto members = qvlayout::classMembers(withClass(""));
  EXPECT_EQ(members.value("PageState"),
            (QSet<QString>{"run", "brandId", "items", "openPos", "count", "changed", "key", "brand_", "mounted_"}));
  // A service of the whole run (a static instance()) is left out, and so is a
  // class whose body the sources do not hold.
  const QString service = QStringLiteral(
      "class Service {\n public:\n  static Service& instance();\n  QCoro::Task<> run();\n  int n = 0;\n};\n"
      "QCoro::Task<> Service::run() {\n  co_await save();\n  n = 1;\n}\n"
      "QCoro::Task<> Elsewhere::run() {\n  co_await save();\n  n = 1;\n}\n");
  EXPECT_TRUE(qvlayout::findMemberReadsAfterAwait(service, qvlayout::classMembers(service)).isEmpty());
  // A finding names its line, its coroutine and the member.
  const QString source = withClass("int n = 0;\nco_await save();\nn = count;");
  const auto found = qvlayout::findMemberReadsAfterAwait(source, qvlayout::classMembers(source));
  ASSERT_EQ(found.size(), 1);
  EXPECT_EQ(found[0].code.toStdString(), "PageState::run: count");
  EXPECT_EQ(found[0].line, int(source.left(source.indexOf("n = count")).count('\n')) + 1);
}

// The folders of the back office: each state's and screen's coroutines.
TEST(MemberReadsAfterAwait, NoneInTheBackOffice) {
  const QDir app(qvtest::sourceDir() + "/app");
  ASSERT_TRUE(app.exists()) << app.path().toStdString();
  const QStringList folders{"menu",  "retail",    "tables",   "kitchen",    "ingredients",
                            "stock", "dashboard", "settings", "onboarding", "staff"};
  QStringList faults;
  int coroutineFiles = 0;
  for (const QString& folder : folders) {
    QHash<QString, QString> sources;
    for (QDirIterator it(app.filePath(folder), {"*.cpp", "*.h"}, QDir::Files, QDirIterator::Subdirectories);
         it.hasNext();) {
      const QString path = it.next();
      QFile f(path);
      ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
      sources.insert(path, QString::fromUtf8(f.readAll()));
    }
    ASSERT_FALSE(sources.isEmpty()) << folder.toStdString();
    qvlayout::ClassMembers members;
    for (const QString& text : sources)
      for (auto [name, names] : qvlayout::classMembers(text).asKeyValueRange()) members[name] += names;
    for (auto it = sources.cbegin(); it != sources.cend(); ++it) {
      if (!it.key().endsWith(".cpp")) continue;
      const auto found = qvlayout::findMemberReadsAfterAwait(it.value(), members);
      if (it.value().contains("QCoro::Task<")) ++coroutineFiles;
      for (const auto& hit : found)
        faults << app.relativeFilePath(it.key()) + ":" + QString::number(hit.line) + ": " + hit.code;
    }
  }
  // The folders were read: the back office has member coroutines in dozens of files.
  EXPECT_GT(coroutineFiles, 40);
  EXPECT_TRUE(faults.isEmpty()) << "a member read after a wait without a check that the object still exists; "
                                   "copy it before the first wait or check a QPointer to the object first:\n  "
                                << faults.join("\n  ").toStdString();
}

}  // namespace
