// The allocator's rules for a day's work: the large pixel blocks that
// pictures and slips are made of go back to the system once freed, even
// after a larger block has come and gone and with small blocks kept
// between them.
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <gtest/gtest.h>
#include <malloc.h>
#include <vector>

#include "shell/main.h"
#include "support/test_support.h"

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

using qvtest::residentAnonMiB;

TEST(Allocator, FreedSmallBlocksBetweenKeptOnesLeaveTheResidentSizeOnRelease) {
  qv::tuneAllocator();
  // A screen's many small objects (16 KiB each, 40 MiB in all) of which one
  // in sixteen outlives it: the heap cannot shrink from its top, and the
  // freed runs between the kept blocks stay resident until released.
  constexpr int kBlocks = 2560, kSize = 16 * 1024;
  std::vector<char*> blocks;
  blocks.reserve(kBlocks);
  for (int i = 0; i < kBlocks; ++i) {
    char* b = new char[kSize];
    for (int at = 0; at < kSize; at += 4096) static_cast<volatile char*>(b)[at] = char(i);
    blocks.push_back(b);
  }
  std::vector<char*> kept;
  for (int i = 0; i < kBlocks; ++i) {
    if (i % 16 == 15)
      kept.push_back(blocks[i]);
    else
      delete[] blocks[i];
  }
  const double freed = residentAnonMiB();
  qv::releaseFreedMemory();
  const double released = residentAnonMiB();
  ASSERT_GT(freed, 0);
  EXPECT_GT(freed - released, 20.0) << "resident before the release " << freed << " MiB, after " << released << " MiB";
  // What was kept is still there and writable.
  for (size_t i = 0; i < kept.size(); ++i) {
    EXPECT_EQ(kept[i][0], char(16 * i + 15));
    kept[i][kSize - 1] = 1;
  }
  for (char* b : kept) delete[] b;
}

}  // namespace
