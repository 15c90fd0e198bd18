#include "capture/ZoneSampler.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "capture/FastOklab.h"
#include "common/Simd4.h"

namespace Quve {
namespace {

constexpr float DarkRowLuminance = 0.012f;
// A pixel whose channels all lie within 0 .. 15 is darker than DarkRowLuminance (at most the
// luminance of code 15, 0.0048), so the bars of a film are judged without decoding them. The
// bound is a run of low bits, so one OR of the three codes tests all of them.
constexpr unsigned SurelyDarkCode = 15;
// The bits above SurelyDarkCode of B, G and R in a BGRA word read from memory (not of alpha).
static_assert(std::endian::native == std::endian::little);
constexpr uint32_t BrightColourBits = 0x00010101u * (0xFFu & ~SurelyDarkCode);
constexpr float ConfidenceRise = 2.5f; // per second of letterboxed frames
constexpr float ConfidenceFall = 2.0f; // per second of other frames
constexpr float LetterboxOn = 0.6f;
constexpr float LetterboxOff = 0.3f;
// The slices of the histogram that ranks a zone's samples by the roots of their squared
// distances to the mean.
constexpr uint32_t DistanceBuckets = 64;
// Up to this many samples in the slice where the kept ones end are sorted by insertion.
constexpr uint32_t FewCandidates = 16;
constexpr float ChromaFadeLightness = 0.15f;
constexpr float DesaturateLightness = 0.12f;

uint32_t PercentOf(uint32_t value, uint32_t percent) {
    return static_cast<uint32_t>(static_cast<uint64_t>(value) * percent / 100u);
}

uint32_t BarSearchLimit(uint32_t height) {
    return PercentOf(height, 22);
}

float PixelLuminance(const std::array<float, 256>& decode, const uint8_t* bgra) {
    return 0.2126f * decode[bgra[2]] + 0.7152f * decode[bgra[1]] + 0.0722f * decode[bgra[0]];
}

} // namespace

ZoneGeometry ComputeZoneGeometry(uint32_t width, uint32_t height) {
    ZoneGeometry geometry;
    geometry.zoneWidth = width >> 4;
    geometry.zoneHeight = height / 10;
    geometry.stripDepth = std::max(PercentOf(height, 6), 4u);
    geometry.sideDepth = std::max(PercentOf(width, 6), 4u);
    return geometry;
}

void ComputeZoneLayout(uint32_t width, uint32_t height, uint32_t topBar, uint32_t bottomBar,
                       ZoneRect (&zones)[ZoneCount]) {
    const ZoneGeometry g = ComputeZoneGeometry(width, height);
    // Bars come from earlier frames, which may have been taller than this one, and strips and
    // sides may be deeper than a tiny frame: clip everything to the frame.
    const uint32_t top = std::min(topBar, height);
    const uint32_t bottomEdge = height - std::min(bottomBar, height);
    const uint32_t topEnd = top + std::min(g.stripDepth, height - top);
    const uint32_t bottomStart = bottomEdge - std::min(g.stripDepth, bottomEdge);
    const uint32_t sideDepth = std::min(g.sideDepth, width);
    const uint32_t w = g.zoneWidth;
    const uint32_t h = g.zoneHeight;

    ZoneRect* zone = zones;
    for (uint32_t i = 0; i < 16; ++i) {
        *zone++ = {i * w, top, (i + 1) * w, topEnd};
    }
    for (uint32_t j = 0; j < 10; ++j) {
        *zone++ = {width - sideDepth, j * h, width, (j + 1) * h};
    }
    for (uint32_t i = 0; i < 16; ++i) {
        *zone++ = {width - (i + 1) * w, bottomStart, width - i * w, bottomEdge};
    }
    for (uint32_t j = 0; j < 10; ++j) {
        *zone++ = {0, height - (j + 1) * h, sideDepth, height - j * h};
    }
}

void ComputeZoneCentres(uint32_t width, uint32_t height, float (&centres)[ZoneCount]) {
    const ZoneGeometry g = ComputeZoneGeometry(width, height);
    const double w = width;
    const double h = height;
    const double perimeter = std::max(2.0 * (w + h), 1.0);
    float* centre = centres;
    // Distances from the start of each edge to a zone's middle, in the edge's direction.
    for (uint32_t i = 0; i < 16; ++i) {
        *centre++ = static_cast<float>((i + 0.5) * g.zoneWidth / perimeter);
    }
    for (uint32_t j = 0; j < 10; ++j) {
        *centre++ = static_cast<float>((w + (j + 0.5) * g.zoneHeight) / perimeter);
    }
    for (uint32_t i = 0; i < 16; ++i) {
        *centre++ = static_cast<float>((w + h + (i + 0.5) * g.zoneWidth) / perimeter);
    }
    for (uint32_t j = 0; j < 10; ++j) {
        *centre++ = static_cast<float>((2.0 * w + h + (j + 0.5) * g.zoneHeight) / perimeter);
    }
}

bool RowIsDark(const BgraFrame& frame, uint32_t y) {
    const uint8_t* row = frame.pixels + static_cast<size_t>(y) * frame.rowPitch;
    const uint32_t step = std::max(frame.width >> 5, 1u);
    // The bars of a film are black or nearly so: one pass ORs the colour bits above
    // SurelyDarkCode of every pixel read, and only a row where some are set is decoded.
    uint32_t brightBits = 0;
    for (uint32_t x = 0; x < frame.width; x += step) {
        uint32_t bgra;
        std::memcpy(&bgra, row + static_cast<size_t>(x) * 4, sizeof bgra);
        brightBits |= bgra;
    }
    if ((brightBits & BrightColourBits) == 0) {
        return true;
    }
    const std::array<float, 256>& decode = SrgbDecodeTable();
    for (uint32_t x = 0; x < frame.width; x += step) {
        const uint8_t* pixel = row + static_cast<size_t>(x) * 4;
        if ((pixel[0] | pixel[1] | pixel[2]) <= SurelyDarkCode) {
            continue;
        }
        if (PixelLuminance(decode, pixel) >= DarkRowLuminance) {
            return false;
        }
    }
    return true;
}

DarkBars FindDarkBars(const BgraFrame& frame) {
    const uint32_t limit = BarSearchLimit(frame.height);
    DarkBars bars;
    while (bars.top < limit && RowIsDark(frame, bars.top)) {
        ++bars.top;
    }
    while (bars.bottom < limit && RowIsDark(frame, frame.height - 1 - bars.bottom)) {
        ++bars.bottom;
    }
    return bars;
}

bool LooksLetterboxed(DarkBars bars, uint32_t height) {
    const uint32_t minimum = PercentOf(height, 4);
    const uint32_t limit = BarSearchLimit(height);
    return bars.top >= minimum && bars.bottom >= minimum && bars.top < limit && bars.bottom < limit;
}

void AdvanceLetterbox(LetterboxState& state, bool letterboxed, DarkBars bars, float dt) {
    if (letterboxed) {
        state.letterboxConfidence = std::min(state.letterboxConfidence + ConfidenceRise * dt, 1.0f);
    } else {
        state.letterboxConfidence = std::max(state.letterboxConfidence - ConfidenceFall * dt, 0.0f);
    }
    if (state.letterboxConfidence > LetterboxOn && letterboxed) {
        state.active = true;
        state.topBar = bars.top;
        state.bottomBar = bars.bottom;
    } else if (state.letterboxConfidence < LetterboxOff) {
        state.active = false;
        state.topBar = 0;
        state.bottomBar = 0;
    }
}

Float3 ProtectDarkZone(Float3 lab, float blackFloor) {
    if (lab.x < ChromaFadeLightness) {
        const float fade = std::clamp(lab.x / ChromaFadeLightness, 0.0f, 1.0f);
        lab.y *= fade;
        lab.z *= fade;
    }
    if (lab.x <= blackFloor) {
        return {blackFloor, 0.0f, 0.0f};
    }
    if (lab.x < DesaturateLightness) {
        const float q = (lab.x - blackFloor) / (DesaturateLightness - blackFloor);
        lab.y *= q * q;
        lab.z *= q * q;
    }
    return lab;
}

namespace {

// The part of NearestSamplesMean after the sums, which the sampler adds up while converting.
Float3 MeanOfNearest(const ZoneSampleList& samples, Float3 sum, uint64_t* ranking) {
    const uint32_t count = samples.count;
    const uint32_t groups = count & ~3u; // whole groups of four, four lanes at a time
    const float inverseCount = 1.0f / static_cast<float>(count);
    const Float3 mean = {sum.x * inverseCount, sum.y * inverseCount, sum.z * inverseCount};

    const uint32_t keep = std::max(count * 80u / 100u, 1u);
    if (keep == count) {
        const float inverseKeep = 1.0f / static_cast<float>(keep);
        return {sum.x * inverseKeep, sum.y * inverseKeep, sum.z * inverseKeep};
    }

    // The squared distances to the mean, the nearest and the farthest.
    alignas(16) float distance[ZoneSampleList::Capacity];
    const Simd4 meanL = Splat4(mean.x);
    const Simd4 meanA = Splat4(mean.y);
    const Simd4 meanB = Splat4(mean.z);
    Simd4 nearestLanes = Splat4(std::numeric_limits<float>::max());
    Simd4 farthestLanes = Splat4(0.0f);
    for (uint32_t i = 0; i < groups; i += 4) {
        const Simd4 dl = Load4(samples.lightness + i) - meanL;
        const Simd4 da = Load4(samples.a + i) - meanA;
        const Simd4 db = Load4(samples.b + i) - meanB;
        const Simd4 d = dl * dl + da * da + db * db;
        Store4(distance + i, d);
        nearestLanes = Min4(nearestLanes, d);
        farthestLanes = Max4(farthestLanes, d);
    }
    alignas(16) float nearestFour[4], farthestFour[4];
    Store4(nearestFour, nearestLanes);
    Store4(farthestFour, farthestLanes);
    float nearest = *std::min_element(nearestFour, nearestFour + 4);
    float farthest = *std::max_element(farthestFour, farthestFour + 4);
    for (uint32_t i = groups; i < count; ++i) {
        const float dl = samples.lightness[i] - mean.x;
        const float da = samples.a[i] - mean.y;
        const float db = samples.b[i] - mean.z;
        distance[i] = dl * dl + da * da + db * db;
        nearest = std::min(nearest, distance[i]);
        farthest = std::max(farthest, distance[i]);
    }
    // Samples all equally far from the mean (a zone of one colour: a film's bar, a flat window)
    // tie throughout, so the first ones are kept.
    if (nearest == farthest) {
        Float3 first = {0.0f, 0.0f, 0.0f};
        for (uint32_t i = 0; i < keep; ++i) {
            first.x += samples.lightness[i];
            first.y += samples.a[i];
            first.z += samples.b[i];
        }
        const float inverseKeep = 1.0f / static_cast<float>(keep);
        return {first.x * inverseKeep, first.y * inverseKeep, first.z * inverseKeep};
    }

    // Selecting the farthest fifth by comparisons costs more than the rest of the zone together.
    // Instead a histogram of the roots of the distances, which spread the near samples (most of
    // them) over more of it, in DistanceBuckets equal slices up to the farthest finds the slice
    // where the kept samples end: the samples below it are kept, those above it rejected, and
    // only the few inside it are ranked. No scaled root reaches DistanceBuckets, since none
    // exceeds the farthest, and the farthest is not 0 here, nor its root below 1e-23 (the root
    // of the smallest subnormal), so the scale is finite. sqrtps and sqrtss both round
    // correctly, so the lanes and the tail scale alike.
    const float scale = static_cast<float>(DistanceBuckets - 1) / std::sqrt(farthest);
    alignas(16) float scaled[ZoneSampleList::Capacity];
    const Simd4 scaleLanes = Splat4(scale);
    uint32_t histogram[DistanceBuckets] = {};
    for (uint32_t i = 0; i < groups; i += 4) {
        const Simd4 root = Sqrt4(Load4(distance + i)) * scaleLanes;
        Store4(scaled + i, root);
        // The four buckets, each below DistanceBuckets, as the bytes of one word.
        const uint32_t buckets = LanesToBytes4(root);
        ++histogram[buckets & 0xFFu];
        ++histogram[buckets >> 8 & 0xFFu];
        ++histogram[buckets >> 16 & 0xFFu];
        ++histogram[buckets >> 24];
    }
    for (uint32_t i = groups; i < count; ++i) {
        scaled[i] = std::sqrt(distance[i]) * scale;
        ++histogram[static_cast<uint32_t>(scaled[i])];
    }
    uint32_t below = 0; // samples in the buckets below `edge`
    uint32_t edge = 0;
    while (below + histogram[edge] <= keep) {
        below += histogram[edge];
        ++edge;
    }

    // A scaled root in the edge bucket lies in [edge, edge + 1). A squared distance is never
    // negative, so its bit pattern orders like its value; with the index in the low half, one
    // integer key orders the bucket by (distance, index), the tie rule.
    const float low = static_cast<float>(edge);
    const float high = static_cast<float>(edge + 1);
    const Simd4 lowLanes = Splat4(low);
    const Simd4 highLanes = Splat4(high);
    Simd4 keptL = Splat4(0.0f);
    Simd4 keptA = Splat4(0.0f);
    Simd4 keptB = Splat4(0.0f);
    uint32_t candidates = 0;
    const auto rank = [&](uint32_t i) {
        ranking[candidates++] = static_cast<uint64_t>(std::bit_cast<uint32_t>(distance[i])) << 32 | i;
    };
    for (uint32_t i = 0; i < groups; i += 4) {
        const Simd4 root = Load4(scaled + i);
        keptL = keptL + KeepWhereLess4(root, lowLanes, Load4(samples.lightness + i));
        keptA = keptA + KeepWhereLess4(root, lowLanes, Load4(samples.a + i));
        keptB = keptB + KeepWhereLess4(root, lowLanes, Load4(samples.b + i));
        for (unsigned inEdge = LessMask4(root, highLanes) & ~LessMask4(root, lowLanes); inEdge != 0;
             inEdge &= inEdge - 1) {
            rank(i + static_cast<uint32_t>(std::countr_zero(inEdge)));
        }
    }
    Float3 kept = {Sum4(keptL), Sum4(keptA), Sum4(keptB)};
    for (uint32_t i = groups; i < count; ++i) {
        if (scaled[i] < low) {
            kept.x += samples.lightness[i];
            kept.y += samples.a[i];
            kept.z += samples.b[i];
        } else if (scaled[i] < high) {
            rank(i);
        }
    }
    // The edge bucket usually holds a handful of samples, which a sort by insertion orders with
    // fewer steps (and fewer mispredicted branches) than a general selection.
    const uint32_t keptCandidates = keep - below;
    if (candidates <= FewCandidates) {
        for (uint32_t k = 1; k < candidates; ++k) {
            const uint64_t key = ranking[k];
            uint32_t j = k;
            for (; j > 0 && ranking[j - 1] > key; --j) {
                ranking[j] = ranking[j - 1];
            }
            ranking[j] = key;
        }
    } else {
        std::nth_element(ranking, ranking + keptCandidates, ranking + candidates);
    }
    for (uint32_t k = 0; k < keptCandidates; ++k) {
        const uint32_t index = static_cast<uint32_t>(ranking[k]);
        kept.x += samples.lightness[index];
        kept.y += samples.a[index];
        kept.z += samples.b[index];
    }
    const float inverseKeep = 1.0f / static_cast<float>(keep);
    return {kept.x * inverseKeep, kept.y * inverseKeep, kept.z * inverseKeep};
}

} // namespace

Float3 NearestSamplesMean(const ZoneSampleList& samples, uint64_t* ranking) {
    const uint32_t count = samples.count;
    const uint32_t groups = count & ~3u;
    Simd4 sumL = Splat4(0.0f);
    Simd4 sumA = Splat4(0.0f);
    Simd4 sumB = Splat4(0.0f);
    for (uint32_t i = 0; i < groups; i += 4) {
        sumL = sumL + Load4(samples.lightness + i);
        sumA = sumA + Load4(samples.a + i);
        sumB = sumB + Load4(samples.b + i);
    }
    Float3 sum = {Sum4(sumL), Sum4(sumA), Sum4(sumB)};
    for (uint32_t i = groups; i < count; ++i) {
        sum.x += samples.lightness[i];
        sum.y += samples.a[i];
        sum.z += samples.b[i];
    }
    return MeanOfNearest(samples, sum, ranking);
}

ZoneSampler::ZoneSampler() {
    for (ZoneColors& slot : slots_) {
        for (Float3& zone : slot.zones) {
            zone = {EmptyZoneLightness, 0.0f, 0.0f};
        }
    }
}

Float3 ZoneSampler::SampleZone(const BgraFrame& frame, const ZoneRect& zone, float blackFloor) {
    if (zone.x0 >= zone.x1 || zone.y0 >= zone.y1) {
        return {EmptyZoneLightness, 0.0f, 0.0f};
    }
    const SrgbLmsTable& lms = SrgbToLmsTable();
    const uint32_t stepX = std::max((zone.x1 - zone.x0) / 10u, 1u);
    const uint32_t stepY = std::max((zone.y1 - zone.y0) / 6u, 1u);
    const GridShape shape{(zone.x1 - zone.x0 + stepX - 1) / stepX, (zone.y1 - zone.y0 + stepY - 1) / stepY,
                          static_cast<size_t>(stepX) * 4, static_cast<size_t>(stepY) * frame.rowPitch};
    const uint32_t count = shape.columns * shape.rows;
    // The zones of one edge share their grid, so its offsets from the zone's corner, in
    // row-major order, are worked out once for all of them. The last group of four is padded
    // with the corner itself.
    const uint32_t padded = (count + 3) & ~3u;
    if (shape != gridShape_) {
        gridShape_ = shape;
        uint32_t i = 0;
        for (uint32_t row = 0; row < shape.rows; ++row) {
            for (uint32_t column = 0; column < shape.columns; ++column) {
                gridOffsets_[i++] = row * shape.rowStep + column * shape.pixelStep;
            }
        }
        for (; i < padded; ++i) {
            gridOffsets_[i] = 0;
        }
    }
    const uint8_t* corner =
        frame.pixels + static_cast<size_t>(zone.y0) * frame.rowPitch + static_cast<size_t>(zone.x0) * 4;
    const auto sampleLms = [&](uint32_t i) {
        const uint8_t* pixel = corner + gridOffsets_[i];
        return Load4(lms.red[pixel[2]]) + Load4(lms.green[pixel[1]]) + Load4(lms.blue[pixel[0]]);
    };
    // Two passes, each a short chain of dependent steps, so that the processor overlaps many
    // groups of four (see CbrtStart4). First the loads: four samples' (l, m, s, 0) become the
    // l, m and s of four lanes, and the first half of their cube roots.
    for (uint32_t i = 0; i < padded; i += 4) {
        Simd4 s0 = sampleLms(i);
        Simd4 s1 = sampleLms(i + 1);
        Simd4 s2 = sampleLms(i + 2);
        Simd4 s3 = sampleLms(i + 3);
        Transpose4(s0, s1, s2, s3);
        const CbrtParts4 l = CbrtStart4(s0);
        const CbrtParts4 m = CbrtStart4(s1);
        const CbrtParts4 s = CbrtStart4(s2);
        Store4(rough_[0] + i, l.rough);
        Store4(rough_[1] + i, m.rough);
        Store4(rough_[2] + i, s.rough);
        Store4(correction_[0] + i, l.u);
        Store4(correction_[1] + i, m.u);
        Store4(correction_[2] + i, s.u);
    }
    // Then the second half, OKLab and the sums.
    Simd4 sumL = Splat4(0.0f);
    Simd4 sumA = Splat4(0.0f);
    Simd4 sumB = Splat4(0.0f);
    const auto root = [this](int channel, uint32_t i) {
        return CbrtFinish4({Load4(rough_[channel] + i), Load4(correction_[channel] + i)});
    };
    for (uint32_t i = 0; i < padded; i += 4) {
        Simd4 lightness, a, b;
        LmsRootsToOklab4(root(0, i), root(1, i), root(2, i), lightness, a, b);
        if (i + 4 > count) {
            // The pads count for nothing.
            const Simd4 samplesLeft = Splat4(static_cast<float>(count - i));
            lightness = KeepWhereLess4(LaneIndices4(), samplesLeft, lightness);
            a = KeepWhereLess4(LaneIndices4(), samplesLeft, a);
            b = KeepWhereLess4(LaneIndices4(), samplesLeft, b);
        }
        Store4(samples_.lightness + i, lightness);
        Store4(samples_.a + i, a);
        Store4(samples_.b + i, b);
        sumL = sumL + lightness;
        sumA = sumA + a;
        sumB = sumB + b;
    }
    samples_.count = count;
    const Float3 sum = {Sum4(sumL), Sum4(sumA), Sum4(sumB)};
    return ProtectDarkZone(MeanOfNearest(samples_, sum, ranking_), blackFloor);
}

void ZoneSampler::SampleFrame(const uint8_t* pixels, size_t rowPitch, uint32_t width, uint32_t height,
                              const LightingSettings& settings, float dt) {
    BgraFrame frame{pixels, rowPitch, width, height};
    if (pixels == nullptr) {
        frame.width = 0;
        frame.height = 0;
    }

    const DarkBars bars = FindDarkBars(frame);
    AdvanceLetterbox(letterbox_, LooksLetterboxed(bars, frame.height), bars, dt);
    // Bars held from a taller frame (the capture size has just shrunk) must still fit this
    // one: no deeper than the deepest bar it could show.
    const uint32_t deepestBar = std::max(BarSearchLimit(frame.height), 1u) - 1u;
    letterbox_.topBar = std::min(letterbox_.topBar, deepestBar);
    letterbox_.bottomBar = std::min(letterbox_.bottomBar, deepestBar);

    ZoneRect rects[ZoneCount];
    ComputeZoneLayout(frame.width, frame.height, letterbox_.topBar, letterbox_.bottomBar, rects);

    ZoneColors& record = slots_[published_ ^ 1u];
    float lightnessSum = 0.0f;
    for (int i = 0; i < ZoneCount; ++i) {
        record.zones[i] = SampleZone(frame, rects[i], settings.blackFloor);
        lightnessSum += record.zones[i].x;
    }
    record.meanLightness = lightnessSum / static_cast<float>(ZoneCount);
    record.letterboxActive = letterbox_.active;
    record.letterboxTop = static_cast<float>(letterbox_.topBar);
    record.letterboxBottom = static_cast<float>(letterbox_.bottomBar);
    record.valid = true;
    record.frameWidth = frame.width;
    record.frameHeight = frame.height;
    published_ ^= 1u;
}

} // namespace Quve
