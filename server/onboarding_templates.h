// The store templates a new owner may start from: five store types with
// their template products and storefront banners, and a small photo library
// of pictures with names and prices. The server seeds its template tables
// from these lists; scripts/make_demo_pictures.sh draws their pictures (an
// emoji on a tile of the store type's colour) through pictureFiles().
#pragma once

#include <QList>
#include <QString>
#include <vector>

namespace qvs::templates {

struct Product {
  const char* name;
  const char* category;
  double price;
  const char* emoji;
  bool recommended;
};

struct Banner {
  const char* title;
  const char* emoji;
};

struct StoreType {
  int id;
  const char* slug;  // folder of its pictures under templates/
  const char* name;
  const char* emoji;
  const char* tile;
  std::vector<Product> products;
  std::vector<Banner> banners;
};

const std::vector<StoreType>& storeTypes();

// The photo library: categories and pictures (a price of -1 stands for none).
struct PhotoCategory {
  int id;
  const char* name;
};
struct Photo {
  int id;
  int categoryId;  // 0: none
  const char* name;
  double price;
  const char* emoji;
};
const std::vector<PhotoCategory>& photoCategories();
const std::vector<Photo>& photos();

// Paths under the image folder.
QString typeIconPath(const StoreType& t);
QString productPicturePath(const StoreType& t, int index);
QString bannerPicturePath(const StoreType& t, int index);
QString photoPath(const Photo& p);
// The photo library's banner, which the program links on the image host.
inline constexpr char kPhotoBannerFile[] = "templates/photo/banner.jpg";

// The size of the 2:1 banner pictures: what the program's own banner crop
// gives, wide enough for a banner shown at twice the pixel density.
inline constexpr int kBannerWidth = 840, kBannerHeight = 420;

struct TemplatePicture {
  QString path, emoji, tile;
  int width = 256, height = 256;
};
QList<TemplatePicture> pictures();

}  // namespace qvs::templates
