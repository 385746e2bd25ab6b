#pragma once

// The timing and strength rules of the test card's reception trouble, apart
// from the drawing, so each can be checked on its own.

namespace reception
{

/** Length of the clock's periods, each with one clean window. */
constexpr double period = 9.0;

/** Seconds of fading into and out of a clean window. */
constexpr double fade = 0.35;

/** Where the clean window of one period lies: seconds from the period's start, and its length. */
struct CleanWindow
{
    double start = 0.0;
    double length = 0.0;
};

/** The clean window of period k, from a generator seeded with k * 7919 + 23:
    the same k always gives the same window. */
CleanWindow cleanWindow (int k) noexcept;

/** How far the trouble has fallen away at card time t: 0 outside the clean
    window, rising to 1 over its first 0.35 s and falling again over its last. */
double cleanness (double t) noexcept;

/** The ghost's weight out of 256 at a trouble level (0..81). */
int ghostWeight (float level) noexcept;

/** How far row y is torn sideways: the band's offset plus the wave, at card time t. */
int tearShift (int bandOffset, float level, int y, double t) noexcept;

/** Rows a roll with that many seconds left moves the picture down: from 288 at 0.4 s to 0. */
int rollRows (double countdown) noexcept;

} // namespace reception
