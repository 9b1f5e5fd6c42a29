/*
 * Holds the image maths. Resize box-filters a packed 8-bit image down to a size no larger than the
 * source. FitSize computes the scaled size that keeps a picture's proportions inside a box.
 */
#include "support/cpimage.h"

#include <algorithm>
#include <cmath>

bool Resize(const uint8_t* src, const cpImageGeometry& s, uint8_t* dst, const cpImageGeometry& d)
{
    if (!src || !dst || s.width <= 0 || s.height <= 0 || d.width <= 0 || d.height <= 0)
        return false;
    if (s.planes <= 0 || s.planes > kMaxResizePlanes || d.planes <= 0 || d.planes > s.planes)
        return false;
    if (d.width > s.width || d.height > s.height)
        return false;
    if (s.stride < static_cast<size_t>(s.width) * s.planes || d.stride < static_cast<size_t>(d.width) * d.planes)
        return false;

    for (int dy = 0; dy < d.height; ++dy) {
        // The box of source rows [y0, y1): never empty because the destination is not larger.
        const int y0 = static_cast<int>(static_cast<int64_t>(dy) * s.height / d.height);
        const int y1 = std::max(y0 + 1, static_cast<int>(static_cast<int64_t>(dy + 1) * s.height / d.height));
        uint8_t* out = dst + static_cast<size_t>(dy) * d.stride;
        for (int dx = 0; dx < d.width; ++dx) {
            const int x0 = static_cast<int>(static_cast<int64_t>(dx) * s.width / d.width);
            const int x1 = std::max(x0 + 1, static_cast<int>(static_cast<int64_t>(dx + 1) * s.width / d.width));
            uint64_t sums[kMaxResizePlanes] = {};
            for (int y = y0; y < y1; ++y) {
                const uint8_t* row = src + static_cast<size_t>(y) * s.stride;
                for (int x = x0; x < x1; ++x) {
                    const uint8_t* pixel = row + static_cast<size_t>(x) * s.planes;
                    for (int p = 0; p < d.planes; ++p)
                        sums[p] += pixel[p];
                }
            }
            // n is the box's pixel count, and adding n/2 rounds to nearest: a sum of 5 over n = 2
            // gives (5 + 1) / 2 = 3.
            const uint64_t n = static_cast<uint64_t>(y1 - y0) * static_cast<uint64_t>(x1 - x0);
            for (int p = 0; p < d.planes; ++p)
                out[static_cast<size_t>(dx) * d.planes + p] = static_cast<uint8_t>(std::min<uint64_t>((sums[p] + n / 2) / n, 255));
        }
    }
    return true;
}

cpSize FitSize(cpSize source, cpSize box, double tolerance)
{
    // Empty or negative sizes give {0, 0}.
    if (source.width <= 0 || source.height <= 0 || box.width <= 0 || box.height <= 0)
        return {};
    // The smaller of the two ratios keeps both sides inside the box: 400x300 into 200x200 gives
    // scale 0.5 and 200x150.
    const double scale = std::min(static_cast<double>(box.width) / source.width,
                                  static_cast<double>(box.height) / source.height);
    cpSize out{static_cast<int>(std::lround(source.width * scale)),
               static_cast<int>(std::lround(source.height * scale))};
    tolerance = std::clamp(tolerance, 0.0, 1.0);
    // With tolerance 0.05 and a box height of 200, a result of 192 (200 - 192 = 8, which is at
    // most 10) is stretched to 200, slightly changing the proportions.
    if (box.width - out.width <= tolerance * box.width)
        out.width = box.width;
    if (box.height - out.height <= tolerance * box.height)
        out.height = box.height;
    // The final clamps keep each side at least 1, so a very thin source still gives a visible
    // size.
    out.width = std::clamp(out.width, 1, box.width);
    out.height = std::clamp(out.height, 1, box.height);
    return out;
}
