// The allocator's rules for a day's work: the large pixel blocks that
// pictures and slips are made of go back to the system once freed, even
// after a larger block has come and gone and with small blocks kept
// between them.
#include <QByteArray>
#include <QImage>
#include <gtest/gtest.h>
#include <malloc.h>
#include <vector>

#include "shell/main.h"

namespace {

double heldMiB() {
  const struct mallinfo2 m = mallinfo2();
  return double(m.arena + m.hblkhd) / (1024.0 * 1024.0);
}

TEST(Allocator, PictureSizedBlocksFreedDuringTheDayGoBackToTheSystem) {
  qv::tuneAllocator();
  {
    // A large picture made and dropped first: by glibc's own rule, blocks up
    // to its size would come from the heap from now on.
    QImage large(2000, 1500, QImage::Format_ARGB32);
    large.fill(Qt::white);
  }
  const double before = heldMiB();
  {
    std::vector<QImage> slips;
    std::vector<QByteArray> kept;
    for (int i = 0; i < 64; ++i) {
      slips.emplace_back(576, 130 + i % 7, QImage::Format_ARGB32);  // about 300 KiB each, 19 MiB in all
      slips.back().fill(Qt::black);
      kept.emplace_back(96, 'x');  // what outlives them, between them
    }
    slips.clear();
    EXPECT_LT(heldMiB() - before, 4.0) << "held before " << before << " MiB, after " << heldMiB() << " MiB";
  }
}

}  // namespace
