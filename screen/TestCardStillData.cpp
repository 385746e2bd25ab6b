// The test card's still picture and grain as the build drew them (the
// kolvantire_card_still program, through the card's Graphics form), carried
// in the module's read-only data. KOLVANTIRE_CARD_STILL names the drawn file;
// the library is built after it.

#include "TestCard.h"

#ifndef KOLVANTIRE_CARD_STILL
    #error "KOLVANTIRE_CARD_STILL must name the drawn still picture"
#endif

asm (".pushsection .rodata\n"
     ".balign 64\n"
     ".globl kolvantireCardStillBegin\n"
     ".hidden kolvantireCardStillBegin\n"
     "kolvantireCardStillBegin:\n"
     ".incbin \"" KOLVANTIRE_CARD_STILL "\"\n"
     ".globl kolvantireCardStillEnd\n"
     ".hidden kolvantireCardStillEnd\n"
     "kolvantireCardStillEnd:\n"
     ".popsection\n");

extern "C" __attribute__ ((visibility ("hidden"))) const std::uint8_t kolvantireCardStillBegin[];
extern "C" __attribute__ ((visibility ("hidden"))) const std::uint8_t kolvantireCardStillEnd[];

std::span<const std::uint8_t> builtTestCardStill() noexcept
{
    return { kolvantireCardStillBegin, kolvantireCardStillEnd };
}
