#pragma once

// The values the frame pipeline hands its stages, as plain functions of the
// tube's state: kept apart so they can be checked against their examples.

/** How the picture is squeezed and lit while the power ramps. */
struct PowerTransition
{
    float hScale = 1.0f;
    float vScale = 1.0f;
    float brightness = 1.0f;
};

/** For a ramp turning off (direction -1) or on (+1) at power level d. */
PowerTransition powerTransitionFor (int direction, float d) noexcept;

/** Marks in rows (one flag per raster row, cleared first) every row the power
    squeeze of hScale x vScale reads, and the row either side of each; false
    when the squeeze may read any row (rows is then left as it was). */
bool markSqueezeSourceRows (float hScale, float vScale, bool* rows, int height) noexcept;

/** Rows the old picture rolls by at the start of a channel switch (t < 0.05). */
int switchRollRows (double t) noexcept;

/** The switch fade's amount (0.34 <= t < 0.62): from 1 down to 0. */
float switchFadeAmount (double t) noexcept;

/** Rows the new picture rolls in by at the end of a long glitch (t >= 0.62). */
int longGlitchRollRows (double t) noexcept;
