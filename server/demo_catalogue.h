// The demo store's menu and its pictures: what the seed writes, and the list
// of picture files that scripts/make_demo_pictures.sh draws (an emoji on a
// tile of the category's colour). The products' picture references take
// every form a client reads: bare file names of the public image store,
// paths on the image host, full links (with and without a query), the
// image_name field instead of image_url, no picture at all and a link to a
// picture that does not exist.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <vector>

namespace qvs::demo {

enum class Ref {
  None,           // image_url null
  EmptyText,      // image_url ""
  NullText,       // image_url "null"
  BareName,       // image_url = the file name (the public image store)
  BareImageName,  // image_name = the file name, image_url null
  HostPath,       // image_url = folder/name on the image host
  HostPathImageName,
  HostLink,   // image_url = full link to the image host
  StoreLink,  // image_url = full link to the public image store
  Broken,     // image_url = a path on the image host with no file behind it
};

struct Product {
  const char* name;
  double price, special, jumbo;
  const char* emoji;  // the picture's emoji: its code points in hex, joined by "-"
  Ref ref;
  const char* file;   // path under the image folder ("" for no picture)
  const char* query;  // appended to full links ("" for none)
};

struct Category {
  const char* name;
  const char* itemType;
  const char* tile;   // the picture tiles' colour
  const char* emoji;  // the category's own picture
  const char* file;
  std::vector<Product> products;
};

const std::vector<Category>& catalogue();

// The store logo: a path under the image folder, shown as a full link.
inline constexpr char kLogoFile[] = "demo/logo.png";
inline constexpr char kLogoEmoji[] = "2615";
inline constexpr char kLogoTile[] = "#15803D";
// The emoji font's licence, kept beside the pictures.
inline constexpr char kLicenceFile[] = "demo/LICENSE-noto-color-emoji.txt";

// One picture the seed refers to and the script draws.
struct PictureFile {
  QString path;  // under the image folder
  QString emoji;
  QString tile;
  int width = 256, height = 256;  // the storefront banners are 2:1
};
QList<PictureFile> pictureFiles();

// The text a product's image_url or image_name gets; null QString for none.
// origin: "https://HOST:PORT" of the server, for the full links.
QString reference(const Product& p, const QString& origin);
bool referenceInImageName(const Product& p);
// The full link of a file on the image host.
QString hostLink(const QString& origin, const QString& file);

// Copies the pictures (and the licence) from source into imageDir where a
// file is missing or differs in size. Returns how many pictures were found
// in source; missing ones are listed in *missing.
int installPictures(const QString& source, const QString& imageDir, QStringList* missing = nullptr);

}  // namespace qvs::demo
