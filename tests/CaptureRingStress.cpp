// One audio-thread writer and one screen-thread reader running against each
// other, built with ThreadSanitizer: any unsynchronised access fails the run.
// The writer pushes frames whose left value is the frame number and whose
// right value is its negation, so the reader can check each copy for order
// and for pairs torn between two instants.

#include "core/CaptureRing.h"

#include <atomic>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

int main()
{
    auto ring = std::make_unique<CaptureRing>();
    std::atomic<bool> done { false };
    std::atomic<int> faults { 0 };

    std::thread writer ([&]
    {
        std::vector<float> l (700), r (700);
        std::uint32_t frame = 1;

        for (int block = 0; block < 4000; ++block)
        {
            const int n = 1 + (block * 37) % 700;

            for (int i = 0; i < n; ++i, ++frame)
            {
                // Values stay inside +-8 so they pass the ring unchanged.
                l[(size_t) i] = (float) (frame % 4096) / 1024.0f;
                r[(size_t) i] = -l[(size_t) i];
            }

            ring->pushSamples (l.data(), r.data(), n);
        }

        done = true;
    });

    std::thread reader ([&]
    {
        std::vector<float> l (4096), r (4096);

        while (! done)
        {
            for (const int n : { 1, 64, 1024, 4096 })
            {
                ring->copyLatestSamples (l.data(), r.data(), n);

                for (int i = 0; i < n; ++i)
                    if (r[(size_t) i] != -l[(size_t) i])
                        ++faults;

                // Frames the counter names are complete and consecutive.
                for (int i = 1; i < n; ++i)
                {
                    const auto step = l[(size_t) i] - l[(size_t) i - 1];
                    if (l[(size_t) i - 1] != 0.0f && step != 1.0f / 1024.0f && step > -3.9f)
                        ++faults;
                }
            }
        }
    });

    writer.join();
    reader.join();

    std::printf ("capture ring stress: %d faults, counter %u\n", faults.load(), ring->writeCounter.load());
    return faults == 0 ? 0 : 1;
}
