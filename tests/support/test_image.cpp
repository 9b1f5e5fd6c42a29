// Box-filter downscaling and fitting a picture into a box.
#include <gtest/gtest.h>

#include <vector>

#include "support/cpimage.h"

namespace {

TEST(Resize, AveragesEachBoxWithRounding)
{
    // 4x2 pixels of one plane into 2x1: boxes {1,2,5,6} and {3,4,7,8}.
    const uint8_t src[] = {1, 2, 3, 4, 5, 6, 8, 8};
    uint8_t dst[2] = {};
    ASSERT_TRUE(Resize(src, {4, 2, 1, 4}, dst, {2, 1, 1, 2}));
    EXPECT_EQ(dst[0], 4);  // (14 + 2) / 4
    EXPECT_EQ(dst[1], 6);  // (23 + 2) / 4 = 6
}

TEST(Resize, ThreePlanesFromFourBytePixelsAndUnevenBoxes)
{
    // 3x1 four-byte pixels into 2x1 three-byte pixels: boxes {0} and {1,2}.
    const uint8_t src[] = {10, 20, 30, 255, 100, 200, 255, 0, 101, 201, 254, 0};
    uint8_t dst[6] = {};
    ASSERT_TRUE(Resize(src, {3, 1, 4, 12}, dst, {2, 1, 3, 6}));
    const uint8_t want[] = {10, 20, 30, 101, 201, 255};  // (201+1)/2, (401+1)/2, (509+1)/2
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(dst[i], want[i]) << i;
}

TEST(Resize, RefusesBadGeometry)
{
    uint8_t src[16] = {};
    uint8_t dst[16] = {};
    EXPECT_FALSE(Resize(src, {2, 2, 5, 10}, dst, {1, 1, 5, 5}));  // more than 4 planes
    EXPECT_FALSE(Resize(src, {2, 2, 1, 2}, dst, {3, 1, 1, 3}));   // larger destination
    EXPECT_FALSE(Resize(src, {2, 2, 1, 1}, dst, {1, 1, 1, 1}));   // stride shorter than a row
    EXPECT_FALSE(Resize(src, {2, 2, 1, 2}, dst, {1, 1, 2, 2}));   // more planes out than in
    EXPECT_FALSE(Resize(nullptr, {2, 2, 1, 2}, dst, {1, 1, 1, 1}));
    EXPECT_FALSE(Resize(src, {0, 2, 1, 2}, dst, {1, 1, 1, 1}));
}

TEST(FitSize, KeepsTheAspectAndSnapsToTheBox)
{
    struct Case {
        cpSize source, box;
        double tolerance;
        cpSize want;
    } cases[] = {
        {{400, 200}, {200, 200}, 0.0, {200, 100}},
        {{200, 400}, {200, 200}, 0.0, {100, 200}},
        {{1000, 499}, {500, 250}, 0.01, {500, 250}},  // 249.5 rounds, and snaps anyway
        {{1000, 480}, {500, 250}, 0.01, {500, 240}},  // 10 short is beyond 1 %
        {{1000, 480}, {500, 250}, 0.05, {500, 250}},
        {{0, 10}, {100, 100}, 0.0, {0, 0}},
        {{10, 10}, {0, 100}, 0.0, {0, 0}},
        {{1, 100000}, {100, 100}, 0.0, {1, 100}},  // never below one pixel
    };
    for (const Case& c : cases) {
        const cpSize got = FitSize(c.source, c.box, c.tolerance);
        EXPECT_EQ(got.width, c.want.width) << c.source.width << "x" << c.source.height;
        EXPECT_EQ(got.height, c.want.height) << c.source.width << "x" << c.source.height;
    }
}

}  // namespace
