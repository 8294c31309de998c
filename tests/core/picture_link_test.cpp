// The one picture rule: every stored form of a picture reference, with the
// bases written with and without their closing slash.
#include <gtest/gtest.h>

#include "core/picture_link.h"

namespace {

TEST(PictureLink, EveryStoredFormGivesOneLink) {
  const QString host = QStringLiteral("https://img.test/images/");
  const QString store = QStringLiteral("https://store.test/storage/v1/object/public/images/");
  const struct {
    QVariant stored;
    QString link;
  } cases[] = {
      // No picture.
      {QVariant(), {}},
      {QString(), {}},
      {QStringLiteral("   "), {}},
      {QStringLiteral("null"), {}},
      {QStringLiteral(" NuLL "), {}},
      // Full links stay as they are, query included; http stays http.
      {QStringLiteral(" https://cdn.test/a.png?v=2 "), QStringLiteral("https://cdn.test/a.png?v=2")},
      {QStringLiteral("http://cdn.test/b.jpg"), QStringLiteral("http://cdn.test/b.jpg")},
      {QStringLiteral("HTTPS://CDN.test/C.PNG"), QStringLiteral("HTTPS://CDN.test/C.PNG")},
      // Paths lie on the image host, with exactly one slash after its base.
      {QStringLiteral("demo/coffee/espresso.jpg"), host + "demo/coffee/espresso.jpg"},
      {QStringLiteral("//demo/coffee/espresso.jpg"), host + "demo/coffee/espresso.jpg"},
      {QStringLiteral("/logo.png"), host + "logo.png"},
      {QStringLiteral("demo/coffee/cappuccino.jpg?v=2"), host + "demo/coffee/cappuccino.jpg?v=2"},
      {QStringLiteral("demo/coffee/mocha"), host + "demo/coffee/mocha"},
      // Bare names lie in the public image store.
      {QStringLiteral("demo-cocoa.webp"), store + "demo-cocoa.webp"},
      {QStringLiteral(" demo-cocoa.webp "), store + "demo-cocoa.webp"},
      {QStringLiteral("demo-cocoa.webp?v=3"), store + "demo-cocoa.webp?v=3"},
      {QStringLiteral("demo-cocoa.webp?from=a/b"), store + "demo-cocoa.webp?from=a/b"},
  };
  const struct {
    const char* host;
    const char* store;
  } bases[] = {{"https://img.test/images", "https://store.test"},
               {"https://img.test/images/", "https://store.test/"},
               {" https://img.test/images// ", "https://store.test//"}};
  for (const auto& b : bases)
    for (const auto& c : cases)
      EXPECT_EQ(qv::pictureLink(c.stored, QString::fromLatin1(b.host), QString::fromLatin1(b.store)), c.link)
          << c.stored.toString().toStdString() << " with " << b.host;
}

// Without bases given, the installation's image host and hosted backend.
TEST(PictureLink, TheInstallationsBases) {
  qputenv("QV_IMAGE_HOST_BASE", "https://127.0.0.1:9/images");
  qputenv("QV_BACKEND_BASE", "https://127.0.0.1:9");
  EXPECT_EQ(qv::pictureLink(QStringLiteral("demo-cocoa.webp")),
            "https://127.0.0.1:9/storage/v1/object/public/images/demo-cocoa.webp");
  EXPECT_EQ(qv::pictureLink(QStringLiteral("demo/food/kaprao.png")), "https://127.0.0.1:9/images/demo/food/kaprao.png");
}

}  // namespace
