// processBlock runs on the host's audio thread, where an allocation may wait on
// a lock inside the allocator. This program counts every allocation the thread
// inside processBlock makes: it replaces the global operator new (which is why
// it is a program of its own) and, where no sanitizer owns the C allocator, the
// malloc family as well, which JUCE's containers call directly.

#include "core/KolvantireProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

namespace
{
thread_local bool countingHere = false;
// Shared by every thread but only bumped while the allocating thread has its flag set; relaxed
// order is enough because the total is read back on that same thread.
std::atomic<long> allocations { 0 };

// Called first by every replaced allocation entry below, including malloc itself, so it must
// neither allocate nor throw.
void noteAllocation() noexcept
{
    if (countingHere)
        allocations.fetch_add (1, std::memory_order_relaxed);
}

/** How many allocations the calling thread makes during the call. */
template <typename Call>
long allocationsDuring (Call&& call)
{
    // The result is a difference of the shared total taken before and after, so earlier
    // allocations of the test program do not matter.
    const auto before = allocations.load();
    countingHere = true;
    call();
    countingHere = false;
    return allocations.load() - before;
}

void* allocate (std::size_t size) noexcept
{
    noteAllocation();
    // A zero-byte new must still return a distinct non-null pointer, and malloc (0) may return
    // null, which orThrow would turn into bad_alloc; asking for one byte avoids that.
    return std::malloc (size == 0 ? 1 : size);
}

void* allocateAligned (std::size_t size, std::align_val_t alignment) noexcept
{
    noteAllocation();
    const auto align = (std::size_t) alignment;
    // aligned_alloc wants a size that is a whole multiple of the alignment, so the size is rounded
    // up: 100 bytes at 64 becomes (100 + 63) / 64 * 64 = 128.
    return std::aligned_alloc (align, (size + align - 1) / align * align);
}

template <typename Pointer>
Pointer orThrow (Pointer p)
{
    // The throwing forms of new report failure with std::bad_alloc; the nothrow forms below pass
    // the null through instead.
    if (p == nullptr)
        throw std::bad_alloc();

    return p;
}
} // namespace

// All eight forms of new are replaced and each goes through allocate or allocateAligned, so no way
// of writing new escapes the count.
void* operator new (std::size_t size)                                               { return orThrow (allocate (size)); }
void* operator new[] (std::size_t size)                                             { return orThrow (allocate (size)); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept               { return allocate (size); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept             { return allocate (size); }
void* operator new (std::size_t size, std::align_val_t a)                           { return orThrow (allocateAligned (size, a)); }
void* operator new[] (std::size_t size, std::align_val_t a)                         { return orThrow (allocateAligned (size, a)); }
void* operator new (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept   { return allocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept { return allocateAligned (size, a); }

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete (void* p) noexcept                                             { std::free (p); }
void operator delete[] (void* p) noexcept                                           { std::free (p); }
void operator delete (void* p, std::size_t) noexcept                                { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept                              { std::free (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept                      { std::free (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept                    { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept                           { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept                         { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept              { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept            { std::free (p); }
void operator delete (void* p, std::align_val_t, const std::nothrow_t&) noexcept    { std::free (p); }
void operator delete[] (void* p, std::align_val_t, const std::nothrow_t&) noexcept  { std::free (p); }
#pragma GCC diagnostic pop

#if defined (__GLIBC__) && ! defined (__SANITIZE_ADDRESS__) && ! defined (__SANITIZE_THREAD__)
 // Without glibc, or under an address or thread sanitizer that supplies its own malloc, only
 // operator new is counted.
 #define KOLVANTIRE_COUNTS_MALLOC 1

// glibc's own entry points: the C allocator is counted and then used as it is.
extern "C" void* __libc_malloc (std::size_t);
extern "C" void* __libc_calloc (std::size_t, std::size_t);
extern "C" void* __libc_realloc (void*, std::size_t);
extern "C" void* __libc_memalign (std::size_t, std::size_t);

// Each replacement counts, then forwards to glibc's __libc_ entry rather than to malloc, which
// would call these replacements again and recurse without end.
extern "C" void* malloc (std::size_t size)                  { noteAllocation(); return __libc_malloc (size); }
extern "C" void* calloc (std::size_t n, std::size_t size)   { noteAllocation(); return __libc_calloc (n, size); }
extern "C" void* realloc (void* p, std::size_t size)        { noteAllocation(); return __libc_realloc (p, size); }
extern "C" void* memalign (std::size_t a, std::size_t size) { noteAllocation(); return __libc_memalign (a, size); }
// aligned_alloc is served by glibc's memalign entry, as there is no separate __libc_ form declared
// for it.
extern "C" void* aligned_alloc (std::size_t a, std::size_t size) { noteAllocation(); return __libc_memalign (a, size); }

extern "C" int posix_memalign (void** result, std::size_t a, std::size_t size)
{
    // An alignment smaller than a pointer or not a power of two is refused before anything is
    // counted: 24 gives 24 & 23 = 16, not 0, so EINVAL.
    if (a < sizeof (void*) || (a & (a - 1)) != 0)
        return EINVAL;

    noteAllocation();
    *result = __libc_memalign (a, size);
    // POSIX reports failure by the return value, not errno: 0 when memory came back, ENOMEM when
    // it did not.
    return *result != nullptr ? 0 : ENOMEM;
}
#endif

TEST (ProcessBlockAllocations, TheCounterSeesAllocationsOfThisThreadOnly)
{
    // Greater-or-equal, because when the malloc family is counted too a single new also counts its
    // inner std::malloc.
    EXPECT_GE (allocationsDuring ([] { delete new int (1); }), 1);
    EXPECT_GE (allocationsDuring ([] { std::vector<float> v (100); }), 1);
    EXPECT_EQ (allocationsDuring ([] { float local[64] {}; (void) local; }), 0);

   #if KOLVANTIRE_COUNTS_MALLOC
    // AudioBuffer allocates through the C allocator, so this case proves anything only where
    // malloc is counted.
    EXPECT_GE (allocationsDuring ([] { juce::AudioBuffer<float> buffer (2, 512); }), 1);
   #endif
}

TEST (ProcessBlockAllocations, NoneAtAnyBlockSizeLayoutOrRate)
{
    const juce::AudioChannelSet layouts[] = { juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo() };
    // The first entry leaves prepareToPlay uncalled; the last prepares for blocks of one frame
    // while the loop below hands blocks of up to 4096.
    const struct { double rate; int largestBlock; } preparations[] = {
        { 0.0, 0 },            // none: the host has not prepared the processor yet
        { 44100.0, 64 },
        { 48000.0, 512 },
        { 96000.0, 4096 },
        { 192000.0, 1 },
    };

    for (const auto& layout : layouts)
    {
        for (const auto& preparation : preparations)
        {
            SCOPED_TRACE (layout.getDescription() + ", prepared for " + juce::String (preparation.rate) + " Hz, "
                          + juce::String (preparation.largestBlock) + " frames");

            // A fresh processor for each case, so no buffer grown in an earlier case can hide an
            // allocation in this one.
            auto processor = std::make_unique<KolvantireProcessor>();
            juce::AudioProcessor::BusesLayout buses;
            buses.inputBuses.add (layout);
            buses.outputBuses.add (layout);
            ASSERT_TRUE (processor->setBusesLayout (buses));

            if (preparation.rate > 0.0)
                processor->prepareToPlay (preparation.rate, preparation.largestBlock);

            // The whole input is allocated and filled here, outside counting; each block below is
            // only a view of its first frames.
            juce::AudioBuffer<float> signal (layout.size(), 4096);

            for (int ch = 0; ch < signal.getNumChannels(); ++ch)
                for (int i = 0; i < signal.getNumSamples(); ++i)
                    signal.setSample (ch, i, std::sin ((float) i * 0.01f + (float) ch));

            juce::MidiBuffer midi;
            long total = 0;

            for (int frames = 1; frames <= 4096; ++frames)
            {
                // A view of the first frames, made before counting starts.
                juce::AudioBuffer<float> block (signal.getArrayOfWritePointers(), signal.getNumChannels(), frames);
                // Only processBlock itself runs with counting on.
                total += allocationsDuring ([&] { processor->processBlock (block, midi); });
            }

            EXPECT_EQ (total, 0);
            // Every frame must reach the ring even unprepared: the blocks hold 1 + 2 + … + 4096 =
            // 4096 × 4097 / 2 = 8,390,656 frames.
            EXPECT_EQ (processor->captureRing.writeCounter.load(), 4096u * 4097u / 2u);
        }
    }
}
