#pragma once

// The time sweep's choice of window worked out from its rules alone, without
// the tube's own code: the frame's quantities, the trigger scan, the widened
// search and the stabiliser with its memory from frame to frame. The samples
// come from a record of what was pushed into the capture ring, not from the
// tube's trace buffers, so neither a wrong window nor a wrong fetch can hide
// on both sides of a comparison.

#include "core/CaptureRing.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace reference
{

/** N, D, P, T and S of one frame; P and S stay 0 when rolling. */
struct SweepShape
{
    bool rolling = false;
    int n = 0, d = 0, p = 0, t = 0, s = 0;
};

inline SweepShape sweepShape (double sampleRate, int step)
{
    constexpr int msPerScreen[9] = { 2, 5, 10, 20, 50, 100, 200, 500, 1000 };

    SweepShape f;
    f.rolling = step > 5;
    f.n = std::clamp ((int) std::round (msPerScreen[step] / 1000.0 * sampleRate), 32, 253952);
    f.d = f.n / 10;
    f.t = f.n;

    if (! f.rolling)
    {
        f.p = (int) (sampleRate * 0.08);
        f.t = f.n + f.p;
        f.s = f.p - (int) (sampleRate * 0.025);
    }

    return f;
}

/** Everything pushed into a capture ring, newest last, starting from the ring's zeros. */
struct RingRecord
{
    std::vector<float> left = std::vector<float> ((size_t) CaptureRing::capacity, 0.0f);
    std::vector<float> right = std::vector<float> ((size_t) CaptureRing::capacity, 0.0f);

    /** Pushes both channels into the ring and keeps what the ring keeps of them. */
    void push (CaptureRing& ring, const std::vector<float>& l, const std::vector<float>& r)
    {
        ring.pushSamples (l.data(), r.data(), (int) l.size());

        // The ring holds finite samples limited to +-8.
        auto kept = [] (float x) { return std::isfinite (x) ? std::clamp (x, -8.0f, 8.0f) : 0.0f; };

        for (size_t i = 0; i < l.size(); ++i)
        {
            left.push_back (kept (l[i]));
            right.push_back (kept (r[i]));
        }

        const auto excess = (std::ptrdiff_t) left.size() - CaptureRing::capacity;
        left.erase (left.begin(), left.begin() + excess);
        right.erase (right.begin(), right.begin() + excess);
    }

    /** The newest n samples, oldest first. */
    const float* newestLeft (int n) const  { return left.data() + left.size() - (size_t) n; }
    const float* newestRight (int n) const { return right.data() + right.size() - (size_t) n; }
};

/** The window chooser with its memory: the stabiliser's reference and the last scan's candidates. */
struct SweepWindowChooser
{
    struct Window
    {
        int start = 0, end = 0, samplesPerScreen = 0;
    };

    float shape[64] {};
    bool shapeValid = false;
    int shapeSamples = 0;
    std::vector<int> candidates;

    /** One frame from the newest samples of the record. */
    Window next (const RingRecord& record, double sampleRate, int step)
    {
        const auto f = sweepShape (sampleRate, step);
        return next (record.newestLeft (f.t), record.newestRight (f.t), f);
    }

    /** One frame from its T fetched samples, oldest first. */
    Window next (const float* left, const float* right, const SweepShape& f)
    {
        if (f.rolling)
        {
            shapeValid = false;
            return { 0, f.n, f.n };
        }

        Window w { f.p, f.t, f.n };
        auto sum = [&] (int k) { return left[k] + right[k]; };

        float peak = 0.0f;

        for (int k = f.s; k < f.t; ++k)
            peak = std::max (peak, std::abs (sum (k)));

        if (! (peak > 0.0001f))
            return w;

        scan (left, right, f.s, peak, f);

        if (candidates.size() < 2)
        {
            for (int k = 0; k < f.s; ++k)
                peak = std::max (peak, std::abs (sum (k)));

            scan (left, right, 0, peak, f);
        }

        if (f.n != shapeSamples)
            shapeValid = false;

        auto q = [&] (int j) { return (f.n * j) / 64; };
        const auto count = (int) candidates.size();

        if (count >= 1 && ! shapeValid)
        {
            w.start = candidates[(size_t) count - 1];
        }
        else if (count >= 1)
        {
            float best = 1e30f;

            for (int index = count - 1; index >= std::max (count - 64, 0); --index)
            {
                const auto c = candidates[(size_t) index];
                float distance = 0.0f;

                for (int j = 0; j < 64; ++j)
                {
                    const float e = sum (c + q (j)) / peak - shape[j];
                    distance += e * e;
                }

                if (distance < best)
                {
                    best = distance;
                    w.start = c;
                }
            }
        }

        for (int j = 0; j < 64; ++j)
            shape[j] = sum (w.start + q (j)) / peak;

        shapeValid = true;
        shapeSamples = f.n;
        return w;
    }

    /** Window starts one division before each first non-negative sum after a dip below -4 % of the peak. */
    void scan (const float* left, const float* right, int from, float peak, const SweepShape& f)
    {
        candidates.clear();
        const float threshold = -(peak * 0.04f);
        bool armed = false;

        for (int i = from; i <= f.p + f.d; ++i)
        {
            const float v = right[i] + left[i];

            if (v < threshold)
            {
                armed = true;
            }
            else if (armed && v >= 0.0f)
            {
                if (i >= from + f.d + 1 && i - f.d >= 1)
                    candidates.push_back (i - f.d);

                armed = false;
            }
        }
    }
};

} // namespace reference
