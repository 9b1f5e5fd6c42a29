#pragma once
// Image routines of the splash window: box-filter downscaling and fitting a picture into a box.

#include <cstddef>
#include <cstdint>

constexpr int kMaxResizePlanes = 4;

// Pixels of one image: `planes` bytes per pixel, rows `stride` bytes apart.
struct cpImageGeometry {
    int width = 0;
    int height = 0;
    int planes = 0;
    size_t stride = 0;
};

// Downscales `src` into `dst`: each destination pixel is the rounded average ((sum + n/2) / n) of
// the source pixels in its box, per plane. The destination may have fewer planes than the source
// (3 from 4-byte pixels drops the fourth); more is refused. False, with nothing written, for
// empty or inconsistent geometry or a destination larger than the source.
bool Resize(const uint8_t* src, const cpImageGeometry& srcGeometry, uint8_t* dst,
            const cpImageGeometry& dstGeometry);

struct cpSize {
    int width = 0;
    int height = 0;
};

// The largest size of the source's proportions that fits the box. A side that comes within
// `tolerance` (a fraction of the box side, 0..1) of the box side takes the full side, so rounding
// leaves no thin border.
cpSize FitSize(cpSize source, cpSize box, double tolerance);
