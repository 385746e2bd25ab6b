#pragma once

#include <atomic>
#include <cstdint>

/** The newest frames of the input, written by the audio thread and read by the
    screen without a lock. The writer stores a block's samples and then the
    counter with release order; the reader loads the counter once with acquire
    order before it copies. Sample slots are touched only through relaxed
    atomic accesses, so a reader whose window reaches the slots being written
    sees old or new samples, never a torn or undefined one. */
struct CaptureRing
{
    static constexpr int capacity = 1 << 18;
    static constexpr std::uint32_t slotMask = capacity - 1;

    std::atomic<double> sampleRate { 48000.0 };
    alignas (64) float left[capacity] {};
    alignas (64) float right[capacity] {};
    std::atomic<std::uint32_t> writeCounter { 0 };

    /** Appends n frames, each sample made finite and limited to +-8. Audio thread only. */
    void pushSamples (const float* leftIn, const float* rightIn, int n) noexcept;

    /** Copies the n newest frames, oldest first; n is limited to 0..capacity. */
    void copyLatestSamples (float* outLeft, float* outRight, int n) const noexcept;

    /** What a sample becomes in the ring: NaN and infinities give 0, the rest is limited to +-8. */
    static float clean (float x) noexcept;
};
