/*
 * Reduces a frame of 4-byte pixels to Oklab colours for zones around its border, allowing for
 * black bars at the top and bottom. SampleFrame drives the work: it measures the bars, updates a
 * confidence that persists between calls, lays out the rectangles and hands each to SampleZone,
 * which averages the samples nearest the mean colour. The accessors return what the last frame
 * left behind. Because the bars depend on earlier frames, one object should see one sequence, in
 * order.
 */
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "capture/ZoneColors.h"

// The zone sampler written the obvious way, as a yardstick for Quve::ZoneSampler: every
// sample goes through std::pow and std::cbrt, every rectangle is worked out afresh with
// signed arithmetic, and the selection compares (distance, index) pairs. Real = float is the
// straightforward single-precision version the benchmark races against; Real = double is the
// high-precision reference of the tests. It shares no code with the sampler.
namespace QuveTest {

template <typename Real>
class ReferenceZoneSampler {
public:
    struct Lab {
        Real l = 0;
        Real a = 0;
        Real b = 0;
    };

    explicit ReferenceZoneSampler(Real blackFloor = Real(0.025)) : blackFloor_(blackFloor) {}

    void SampleFrame(const uint8_t* pixels, size_t rowPitch, uint32_t width, uint32_t height, Real dt) {
        pixels_ = pixels;
        pitch_ = rowPitch;
        width_ = width;
        height_ = height;

        const int64_t h = height;
        // A bar is accepted from 4% up to, but not including, 22% of the height: 10 to 58 rows out
        // of 270. A scan that runs into the limit fails the test below, so an entirely black frame
        // does not count as letterboxed.
        const int64_t limit = h * 22 / 100;
        int64_t top = 0;
        while (top < limit && RowPeakLuminance(top) < Real(0.012)) {
            ++top;
        }
        int64_t bottom = 0;
        while (bottom < limit && RowPeakLuminance(h - 1 - bottom) < Real(0.012)) {
            ++bottom;
        }
        const int64_t minimum = h * 4 / 100;
        const bool letterboxed = top >= minimum && bottom >= minimum && top < limit && bottom < limit;
        // Confidence passes 0.6 after 0.24 s of bars, and from 1 it falls below 0.3 after 0.35 s
        // without them. Until then the bars in force are held, so a short interruption does not
        // move the zones.
        confidence_ = letterboxed ? std::min(confidence_ + Real(2.5) * dt, Real(1))
                                  : std::max(confidence_ - Real(2) * dt, Real(0));
        if (confidence_ > Real(0.6) && letterboxed) {
            active_ = true;
            topBar_ = top;
            bottomBar_ = bottom;
        } else if (confidence_ < Real(0.3)) {
            active_ = false;
            topBar_ = 0;
            bottomBar_ = 0;
        }

        const int64_t w = width, hh = height;
        // Zones run clockwise from the top left: 16 along the top, 10 down the right, 16 back
        // along the bottom and 10 up the left. Rounding down leaves spare pixels at the end of
        // each run: with 275 rows zh is 27, so the right column misses the last 5 rows and the
        // left column the first 5.
        const int64_t zw = w / 16, zh = hh / 10;
        const int64_t dv = std::max<int64_t>(hh * 6 / 100, 4), dh = std::max<int64_t>(w * 6 / 100, 4);
        Real sum = 0;
        for (int index = 0; index < Quve::ZoneCount; ++index) {
            int64_t x0, y0, x1, y1;
            if (index < 16) {
                const int64_t i = index;
                x0 = i * zw, y0 = topBar_, x1 = (i + 1) * zw, y1 = std::min(topBar_ + dv, hh);
            } else if (index < 26) {
                const int64_t j = index - 16;
                // The side columns span the full height, bars included; only the top and bottom
                // zones move inward.
                x0 = w - dh, y0 = j * zh, x1 = w, y1 = (j + 1) * zh;
            } else if (index < 42) {
                const int64_t i = index - 26;
                x0 = w - (i + 1) * zw, y0 = std::max<int64_t>(hh - bottomBar_ - dv, 0), x1 = w - i * zw,
                y1 = hh - bottomBar_;
            } else {
                const int64_t j = index - 42;
                x0 = 0, y0 = hh - (j + 1) * zh, x1 = dh, y1 = hh - j * zh;
            }
            zones_[index] = SampleZone(std::max<int64_t>(x0, 0), y0, std::min(x1, w), y1);
            // SampleZone overwrites lastSlack_ on every call, so it has to be copied before the
            // next zone.
            slack_[index] = lastSlack_;
            sum += zones_[index].l;
        }
        meanLightness_ = sum / Real(52);
    }

    // Looks at every (width / 32)th pixel, x = 0, 15, 30 ... for 480 columns. Taking the peak
    // means that one lit sample is enough to end a bar.
    Real RowPeakLuminance(int64_t y) const {
        const int64_t step = std::max<int64_t>(width_ / 32, 1);
        Real peak = 0;
        for (int64_t x = 0; x < width_; x += step) {
            const uint8_t* p = Pixel(x, y);
            const Real luminance =
                Real(0.2126) * Decode(p[2]) + Real(0.7152) * Decode(p[1]) + Real(0.0722) * Decode(p[0]);
            peak = std::max(peak, luminance);
        }
        return peak;
    }

    Lab SampleZone(int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
        lastSlack_ = 0;
        // Frames under 16 columns or 10 rows produce zones without area. They get a dark neutral
        // value, which also avoids dividing by a sample count of zero.
        if (x0 >= x1 || y0 >= y1) {
            return {Real(0.05), 0, 0};
        }
        // A 30 x 16 zone has steps of 3 and 2, which gives 10 x 8 = 80 samples; rounding the step
        // down can yield more than 10 x 6.
        const int64_t sx = std::max<int64_t>((x1 - x0) / 10, 1), sy = std::max<int64_t>((y1 - y0) / 6, 1);
        std::vector<Lab> samples;
        for (int64_t y = y0; y < y1; y += sy) {
            for (int64_t x = x0; x < x1; x += sx) {
                const uint8_t* p = Pixel(x, y);
                samples.push_back(ToOklab(Decode(p[2]), Decode(p[1]), Decode(p[0])));
            }
        }
        Lab mean;
        for (const Lab& s : samples) {
            mean.l += s.l, mean.a += s.a, mean.b += s.b;
        }
        const Real n = static_cast<Real>(samples.size());
        mean.l /= n, mean.a /= n, mean.b /= n;

        struct Ranked {
            Real distance;
            uint32_t index;
        };
        std::vector<Ranked> ranked;
        for (uint32_t i = 0; i < samples.size(); ++i) {
            const Lab& s = samples[i];
            ranked.push_back({(s.l - mean.l) * (s.l - mean.l) + (s.a - mean.a) * (s.a - mean.a) +
                                  (s.b - mean.b) * (s.b - mean.b),
                              i});
        }
        // The fifth of the samples farthest from the mean is dropped, so 80 samples keep 64, and a
        // single sample keeps itself. nth_element only partitions: the first keep entries are the
        // nearest ones, in no particular order. Breaking ties by index makes the kept set unique.
        const size_t keep = std::max<size_t>(samples.size() * 80 / 100, 1);
        std::nth_element(ranked.begin(), ranked.begin() + static_cast<std::ptrdiff_t>(keep - 1), ranked.end(),
                         [](const Ranked& p, const Ranked& q) {
                             return p.distance < q.distance ||
                                    (p.distance == q.distance && p.index < q.index);
                         });
        // Different samples whose distances differ by less than rounding may be ranked either
        // way by another implementation; record how far one such swap could move the mean.
        // (Equal distances come from equal colours, which are ranked by index everywhere.)
        lastSlack_ = 0;
        if (keep < ranked.size()) {
            Real keptMax = 0, rejectedMin = ranked[keep].distance;
            for (size_t k = 0; k < keep; ++k) {
                keptMax = std::max(keptMax, ranked[k].distance);
            }
            for (size_t k = keep; k < ranked.size(); ++k) {
                rejectedMin = std::min(rejectedMin, ranked[k].distance);
            }
            // Exact ties across the boundary are skipped by looking for strictly smaller and
            // strictly larger distances. Squared distances cannot be negative, so -1 means none
            // was found.
            Real keptBelow = -1, rejectedAbove = -1; // nearest distances across the boundary
            for (size_t k = 0; k < ranked.size(); ++k) {
                const Real d = ranked[k].distance;
                if (k < keep && d < rejectedMin) {
                    keptBelow = std::max(keptBelow, d);
                } else if (k >= keep && d > keptMax && (rejectedAbove < 0 || d < rejectedAbove)) {
                    rejectedAbove = d;
                }
            }
            const Real closeness = Real(1e-4);
            if ((keptBelow >= 0 && rejectedMin - keptBelow <= closeness * rejectedMin) ||
                (rejectedAbove >= 0 && rejectedAbove - keptMax <= closeness * rejectedAbove)) {
                // Two samples at about this radius are at most twice the radius apart, and
                // swapping them shifts a mean of keep samples by that over keep. A squared
                // distance of 0.04 with 64 kept gives 2 * 0.2 / 64 = 0.00625.
                lastSlack_ = Real(2) * std::sqrt(rejectedMin) / Real(keep);
            }
        }
        Lab result;
        for (size_t k = 0; k < keep; ++k) {
            const Lab& s = samples[ranked[k].index];
            result.l += s.l, result.a += s.a, result.b += s.b;
        }
        result.l /= Real(keep), result.a /= Real(keep), result.b /= Real(keep);

        // Dark colours lose chroma in proportion to lightness, as hue is unreliable there.
        if (result.l < Real(0.15)) {
            const Real fade = std::clamp(result.l / Real(0.15), Real(0), Real(1));
            result.a *= fade, result.b *= fade;
        }
        if (result.l <= blackFloor_) {
            return {blackFloor_, 0, 0};
        }
        // A second, quadratic fade reaches zero at the floor and one at 0.12, so there is no jump
        // at either end. With the default floor, lightness 0.0725 gives q = 0.5 and a further
        // factor of 0.25. The floor case has already returned, so the divisor is positive here.
        if (result.l < Real(0.12)) {
            const Real q = (result.l - blackFloor_) / (Real(0.12) - blackFloor_);
            result.a *= q * q, result.b *= q * q;
        }
        return result;
    }

    static Real Decode(uint8_t code) {
        const Real v = Real(code) / Real(255);
        return v <= Real(0.04045) ? v / Real(12.92) : std::pow((v + Real(0.055)) / Real(1.055), Real(2.4));
    }

    // Expects linear components, as Decode returns them. Each of the first three rows sums to
    // about 1 and the last two output rows to about 0, so white gives lightness 1 and greys have
    // almost no a or b.
    static Lab ToOklab(Real r, Real g, Real b) {
        const Real l = Real(0.41222146) * r + Real(0.53633255) * g + Real(0.051445995) * b;
        const Real m = Real(0.2119035) * r + Real(0.6806995) * g + Real(0.10739696) * b;
        const Real s = Real(0.08830246) * r + Real(0.28171885) * g + Real(0.6299787) * b;
        const Real lc = std::cbrt(std::max(l, Real(0)));
        const Real mc = std::cbrt(std::max(m, Real(0)));
        const Real sc = std::cbrt(std::max(s, Real(0)));
        return {Real(0.21045426) * lc + Real(0.7936178) * mc - Real(0.004072047) * sc,
                Real(1.9779985) * lc - Real(2.4285922) * mc + Real(0.4505937) * sc,
                Real(0.025904037) * lc + Real(0.78277177) * mc - Real(0.80867577) * sc};
    }

    // The reference stays valid with the object, but the next SampleFrame overwrites the colour
    // behind it.
    const Lab& Zone(int index) const { return zones_[index]; }
    // How far the zone may legitimately differ in another implementation because its kept
    // and rejected samples are equally far from the mean to within rounding; 0 for most zones.
    Real SelectionSlack(int index) const { return slack_[index]; }
    Real MeanLightness() const { return meanLightness_; }
    bool LetterboxActive() const { return active_; }
    int64_t TopBar() const { return topBar_; }
    int64_t BottomBar() const { return bottomBar_; }

private:
    // Rows are rowPitch bytes apart, which may exceed width * 4. Bytes are read as blue, green,
    // red; the fourth is ignored. Coordinates must lie inside the frame.
    const uint8_t* Pixel(int64_t x, int64_t y) const {
        return pixels_ + static_cast<size_t>(y) * pitch_ + static_cast<size_t>(x) * 4;
    }

    Real blackFloor_;
    // Borrowed from the caller, so the pixels must outlive any sampling call.
    const uint8_t* pixels_ = nullptr;
    size_t pitch_ = 0;
    int64_t width_ = 0;
    int64_t height_ = 0;
    // Stays within 0 to 1 and carries over between frames.
    Real confidence_ = 0;
    bool active_ = false;
    int64_t topBar_ = 0;
    int64_t bottomBar_ = 0;
    Lab zones_[Quve::ZoneCount];
    Real slack_[Quve::ZoneCount] = {};
    Real lastSlack_ = 0;
    Real meanLightness_ = 0;
};

} // namespace QuveTest
