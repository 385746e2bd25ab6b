/*
 * Checks that getPanelFont returns fonts sharing one Michroma typeface object at any height, with
 * no extra kerning or horizontal scaling, and gives a measurable string width.
 */
#include "panel/PanelFont.h"

#include <gtest/gtest.h>

TEST (PanelFont, OneSharedTypefaceAtAnyHeight)
{
    const auto small = getPanelFont (7.0f);
    const auto large = getPanelFont (8.4f);

    EXPECT_EQ (small.getTypefacePtr().get(), large.getTypefacePtr().get());
    EXPECT_EQ (small.getTypefaceName(), "Michroma");
    EXPECT_FLOAT_EQ (small.getHeight(), 7.0f);
    EXPECT_FLOAT_EQ (large.getHeight(), 8.4f);
    EXPECT_EQ (small.getExtraKerningFactor(), 0.0f);
    EXPECT_EQ (small.getHorizontalScale(), 1.0f);
    EXPECT_GT (small.getStringWidthFloat ("WAVE"), 0.0f);
}
