// The zone sampler's kernels (see ZoneSamplerKernels.h). Each file that includes this builds
// its own copy, local to it, with its own options; only plain C++ and the four-lane helpers
// appear here, and of the library only what is always inlined (hence SelectSmallestKeys).
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "capture/FastOklab.h"
#include "capture/ZoneSamplerKernels.h"
#include "common/Simd4.h"

namespace Quve {
namespace {

// The slices of the histogram that ranks a zone's samples by the roots of their squared
// distances to the mean.
constexpr uint32_t DistanceBuckets = 64;
// Up to this many samples in the slice where the kept ones end are sorted by insertion.
constexpr uint32_t FewCandidates = 16;

// CbrtFinish4 with its products and sums as MulAdd4, which the AVX2 build fuses; the baseline
// rounds each step as CbrtFinish4 does, to the same bits.
Simd4 FinishCbrt4(Simd4 rough, Simd4 u) {
    const Simd4 u2 = u * u;
    const Simd4 low = MulAdd4(Splat4(CbrtQuartic[1]), u, Splat4(CbrtQuartic[0]));
    const Simd4 high = MulAdd4(Splat4(CbrtQuartic[3]), u, Splat4(CbrtQuartic[2]));
    const Simd4 q = MulAdd4(u2 * u2, Splat4(CbrtQuartic[4]), MulAdd4(u2, high, low));
    return MulAdd4(rough * u, q, rough);
}

// Squared OKLab distances of four samples to a mean.
Simd4 SquaredDistance4(Simd4 lightness, Simd4 a, Simd4 b, Simd4 meanL, Simd4 meanA, Simd4 meanB) {
    const Simd4 dl = lightness - meanL;
    const Simd4 da = a - meanA;
    const Simd4 db = b - meanB;
    return MulAdd4(db, db, MulAdd4(da, da, dl * dl));
}

Float3 ConvertGrid(const SrgbLmsTable& lms, const uint8_t* corner, const size_t* offsets, uint32_t count,
                   ZoneSampleList& samples, ZoneConversionScratch& scratch) {
    const size_t padded = (count + 3) & ~3u;
    const auto sampleLms = [&](size_t i) {
        const uint8_t* pixel = corner + offsets[i];
        return LoadAligned4(lms.red[pixel[2]]) + LoadAligned4(lms.green[pixel[1]]) +
               LoadAligned4(lms.blue[pixel[0]]);
    };
    // Every channel of every table entry is 0 or above 1e-30 (the least is 1.5e-5, for code 1 of
    // blue in l), and so are their sums: the cube roots need not clear tiny lanes.
    // Two passes, each a short chain of dependent steps, so that the processor overlaps many
    // groups of four (see CbrtStart4). First the loads: four samples' (l, m, s, 0) become the
    // l, m and s of four lanes, and the first half of their cube roots.
    for (size_t i = 0; i < padded; i += 4) {
        Simd4 s0 = sampleLms(i);
        Simd4 s1 = sampleLms(i + 1);
        Simd4 s2 = sampleLms(i + 2);
        Simd4 s3 = sampleLms(i + 3);
        Transpose4(s0, s1, s2, s3);
        const CbrtParts4 l = CbrtStartZeroOrAbove4(s0);
        const CbrtParts4 m = CbrtStartZeroOrAbove4(s1);
        const CbrtParts4 s = CbrtStartZeroOrAbove4(s2);
        Store4(scratch.rough[0] + i, l.rough);
        Store4(scratch.rough[1] + i, m.rough);
        Store4(scratch.rough[2] + i, s.rough);
        Store4(scratch.correction[0] + i, l.u);
        Store4(scratch.correction[1] + i, m.u);
        Store4(scratch.correction[2] + i, s.u);
    }
    // Then the second half, OKLab and the sums.
    Simd4 sumL = Splat4(0.0f);
    Simd4 sumA = Splat4(0.0f);
    Simd4 sumB = Splat4(0.0f);
    const auto root = [&scratch](int channel, size_t i) {
        return FinishCbrt4(LoadAligned4(scratch.rough[channel] + i),
                           LoadAligned4(scratch.correction[channel] + i));
    };
    const auto publish = [&](size_t i, Simd4 lightness, Simd4 a, Simd4 b) {
        Store4(samples.lightness + i, lightness);
        Store4(samples.a + i, a);
        Store4(samples.b + i, b);
        sumL = sumL + lightness;
        sumA = sumA + a;
        sumB = sumB + b;
    };
    const size_t whole = count & ~3u; // groups of four samples without pads
    for (size_t i = 0; i < whole; i += 4) {
        Simd4 lightness, a, b;
        LmsRootsToOklab4(root(0, i), root(1, i), root(2, i), lightness, a, b);
        publish(i, lightness, a, b);
    }
    if (whole < count) {
        Simd4 lightness, a, b;
        LmsRootsToOklab4(root(0, whole), root(1, whole), root(2, whole), lightness, a, b);
        // The pads count for nothing.
        const Simd4 samplesLeft = Splat4(static_cast<float>(count - whole));
        publish(whole, KeepWhereLess4(LaneIndices4(), samplesLeft, lightness),
                KeepWhereLess4(LaneIndices4(), samplesLeft, a),
                KeepWhereLess4(LaneIndices4(), samplesLeft, b));
    }
    samples.count = count;
    return {Sum4(sumL), Sum4(sumA), Sum4(sumB)};
}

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
        const Simd4 d = SquaredDistance4(LoadAligned4(samples.lightness + i), LoadAligned4(samples.a + i),
                                         LoadAligned4(samples.b + i), meanL, meanA, meanB);
        Store4(distance + i, d);
        nearestLanes = Min4(nearestLanes, d);
        farthestLanes = Max4(farthestLanes, d);
    }
    alignas(16) float nearestFour[4], farthestFour[4];
    Store4(nearestFour, nearestLanes);
    Store4(farthestFour, farthestLanes);
    float nearest =
        std::min(std::min(nearestFour[0], nearestFour[1]), std::min(nearestFour[2], nearestFour[3]));
    float farthest =
        std::max(std::max(farthestFour[0], farthestFour[1]), std::max(farthestFour[2], farthestFour[3]));
    if (groups < count) {
        // The last few in lanes too, so that equal colours are equally far wherever they lie
        // (the AVX2 build fuses the lanes' steps, which the compiler does not do for floats).
        alignas(16) float tail[3][4] = {};
        for (uint32_t i = groups; i < count; ++i) {
            tail[0][i - groups] = samples.lightness[i];
            tail[1][i - groups] = samples.a[i];
            tail[2][i - groups] = samples.b[i];
        }
        Store4(distance + groups, SquaredDistance4(LoadAligned4(tail[0]), LoadAligned4(tail[1]),
                                                   LoadAligned4(tail[2]), meanL, meanA, meanB));
        for (uint32_t i = groups; i < count; ++i) {
            nearest = std::min(nearest, distance[i]);
            farthest = std::max(farthest, distance[i]);
        }
    }
    // Samples all equally far from the mean (a zone of one colour: a film's bar, a flat window)
    // tie throughout, so the first ones are kept.
    if (nearest == farthest) {
        Simd4 firstL = Splat4(0.0f);
        Simd4 firstA = Splat4(0.0f);
        Simd4 firstB = Splat4(0.0f);
        const uint32_t keptGroups = keep & ~3u;
        for (uint32_t i = 0; i < keptGroups; i += 4) {
            firstL = firstL + LoadAligned4(samples.lightness + i);
            firstA = firstA + LoadAligned4(samples.a + i);
            firstB = firstB + LoadAligned4(samples.b + i);
        }
        Float3 first = {Sum4(firstL), Sum4(firstA), Sum4(firstB)};
        for (uint32_t i = keptGroups; i < keep; ++i) {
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
    // A slice holds at most every sample, fewer than 256, so the counts are bytes, and the
    // search below adds up eight slices at once.
    static_assert(ZoneSampleList::Capacity < 256 && DistanceBuckets % 8 == 0);
    alignas(8) uint8_t histogram[DistanceBuckets] = {};
    // Each sample's bucket too, sixteen of which the edge's members are found among at once;
    // the bytes after the last sample name no bucket.
    alignas(16) uint8_t bucketOf[(ZoneSampleList::Capacity + 15) & ~15u];
    std::memset(bucketOf + (count & ~15u), 0xFF, 16);
    for (uint32_t i = 0; i < groups; i += 4) {
        const Simd4 root = Sqrt4(LoadAligned4(distance + i)) * scaleLanes;
        Store4(scaled + i, root);
        // The four buckets, each below DistanceBuckets, as the bytes of one word.
        const uint32_t buckets = LanesToBytes4(root);
        std::memcpy(bucketOf + i, &buckets, sizeof buckets);
        ++histogram[buckets & 0xFFu];
        ++histogram[buckets >> 8 & 0xFFu];
        ++histogram[buckets >> 16 & 0xFFu];
        ++histogram[buckets >> 24];
    }
    for (uint32_t i = groups; i < count; ++i) {
        scaled[i] = std::sqrt(distance[i]) * scale;
        bucketOf[i] = static_cast<uint8_t>(scaled[i]);
        ++histogram[bucketOf[i]];
    }
    // The kept samples end in the highest slice with no more than `keep` samples below it. The
    // rejected fifth spans fewer slices than the kept samples, so the search starts at the top:
    // by eight slices while their samples and those above them stay fewer than the rejected,
    // then by one. The eight bytes of a word add up in its top byte when it is multiplied by
    // 0x0101010101010101, since no partial sum reaches 256.
    const uint32_t rejected = count - keep;
    const auto eightSlices = [&histogram](uint32_t first) {
        uint64_t counts;
        std::memcpy(&counts, histogram + first, sizeof counts);
        return static_cast<uint32_t>(counts * 0x0101010101010101u >> 56);
    };
    uint32_t above = 0; // samples in the buckets above `edge`
    uint32_t edge = DistanceBuckets - 1;
    while (above + eightSlices(edge - 7) < rejected) {
        above += eightSlices(edge - 7);
        edge -= 8;
    }
    while (above + histogram[edge] < rejected) {
        above += histogram[edge];
        --edge;
    }
    const uint32_t below = count - above - histogram[edge]; // samples in the buckets below `edge`

    // The samples below the edge bucket are those whose scaled roots lie below `edge`. A squared
    // distance is never negative, so its bit pattern orders like its value; with the index in
    // the low half, one integer key orders the edge bucket by (distance, index), the tie rule.
    const float low = static_cast<float>(edge);
    const Simd4 lowLanes = Splat4(low);
    Simd4 keptL = Splat4(0.0f);
    Simd4 keptA = Splat4(0.0f);
    Simd4 keptB = Splat4(0.0f);
    for (uint32_t i = 0; i < groups; i += 4) {
        const Simd4 root = LoadAligned4(scaled + i);
        keptL = keptL + KeepWhereLess4(root, lowLanes, LoadAligned4(samples.lightness + i));
        keptA = keptA + KeepWhereLess4(root, lowLanes, LoadAligned4(samples.a + i));
        keptB = keptB + KeepWhereLess4(root, lowLanes, LoadAligned4(samples.b + i));
    }
    Float3 kept = {Sum4(keptL), Sum4(keptA), Sum4(keptB)};
    for (uint32_t i = groups; i < count; ++i) {
        if (scaled[i] < low) {
            kept.x += samples.lightness[i];
            kept.y += samples.a[i];
            kept.z += samples.b[i];
        }
    }
    uint32_t candidates = 0;
    for (uint32_t i = 0; i < count; i += 16) {
        for (unsigned inEdge = EqualBytesMask16(bucketOf + i, static_cast<uint8_t>(edge)); inEdge != 0;
             inEdge &= inEdge - 1) {
            const uint32_t index = i + static_cast<uint32_t>(std::countr_zero(inEdge));
            ranking[candidates++] =
                static_cast<uint64_t>(std::bit_cast<uint32_t>(distance[index])) << 32 | index;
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
        SelectSmallestKeys(ranking, candidates, keptCandidates);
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
} // namespace Quve
