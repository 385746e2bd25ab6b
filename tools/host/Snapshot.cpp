/*
 * Works on the X server from outside JUCE's drawing and input paths. One function turns X errors
 * into short stderr reports, one reads back the pixels under a component, and one replays a
 * left-button drag through the XTest extension. The capture and the drag each open and close their
 * own display connection on every call.
 */
#include "Snapshot.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <cstdio>

namespace snapshot
{
namespace
{
// Returning 0 lets the process go on; the count is process-wide and never reset, so only the run's
// first three errors print.
int reportXError (Display* display, XErrorEvent* event)
{
    // The same harmless error tends to come in dozens; a few lines tell the story.
    static int reported = 0;

    if (++reported > 3)
        return 0;

    char text[256] {};
    XGetErrorText (display, event->error_code, text, (int) sizeof (text));
    std::fprintf (stderr, "X error (ignored): %s, request %d\n", text, (int) event->request_code);
    return 0;
}
} // namespace

void installXErrorHandler()
{
    XSetErrorHandler (reportXError);
}

juce::Image captureFromScreen (juce::Component& component)
{
    auto* peer = component.getPeer();

    if (peer == nullptr)
        return {};

    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return {};

    // The peer's window holds the component at its top-level position; the
    // capture is taken in physical pixels of that window.
    const auto scale = peer->getPlatformScaleFactor();
    // Bounds in the top-level component's coordinates, scaled and rounded outwards: (10, 20) sized
    // 100 x 50 at scale 1.5 becomes (15, 30) sized 150 x 75.
    const auto area = (peer->getComponent().getLocalArea (&component, component.getLocalBounds()).toDouble() * scale)
                          .getSmallestIntegerContainer();
    const auto window = (::Window) (juce::pointer_sized_uint) peer->getNativeHandle();

    XSync (display, False);
    juce::Image result;

    // A failed read leaves result as a null image.
    if (auto* xImage = XGetImage (display, window, area.getX(), area.getY(), (unsigned) area.getWidth(),
                                  (unsigned) area.getHeight(), AllPlanes, ZPixmap))
    {
        result = juce::Image (juce::Image::RGB, area.getWidth(), area.getHeight(), false);
        juce::Image::BitmapData pixels (result, juce::Image::BitmapData::writeOnly);

        for (int y = 0; y < area.getHeight(); ++y)
            for (int x = 0; x < area.getWidth(); ++x)
            {
                // Red comes from bits 16 to 23 of the pixel value, green from 8 to 15, blue from 0
                // to 7.
                const auto p = XGetPixel (xImage, x, y);
                pixels.setPixelColour (x, y, juce::Colour ((juce::uint8) ((p >> 16) & 0xff), (juce::uint8) ((p >> 8) & 0xff),
                                                           (juce::uint8) (p & 0xff)));
            }

        XDestroyImage (xImage);
    }

    XCloseDisplay (display);
    return result;
}

bool dragOnScreen (juce::Component& component, juce::Point<int> from, juce::Point<int> to)
{
    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return false;

    int event = 0, error = 0, major = 0, minor = 0;
    const auto available = XTestQueryExtension (display, &event, &error, &major, &minor);

    if (available)
    {
        auto moveTo = [&] (juce::Point<int> p)
        {
            const auto onScreen = component.localPointToGlobal (p);
            // Screen -1 means the current screen; the 20 ms dispatch lets the windows handle each
            // move before the next.
            XTestFakeMotionEvent (display, -1, onScreen.x, onScreen.y, CurrentTime);
            XFlush (display);
            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        };

        moveTo (from);
        // Pressed at from, then twelve moves by integer division: from (0, 0) to (100, 0) they go
        // 8, 16, 25 and so on, ending exactly on 100.
        XTestFakeButtonEvent (display, 1, True, CurrentTime);

        // In small steps, as a hand moves.
        for (int i = 1; i <= 12; ++i)
            moveTo (from + (to - from) * i / 12);

        XTestFakeButtonEvent (display, 1, False, CurrentTime);
        XFlush (display);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    }

    XCloseDisplay (display);
    // False when there is no display as well as when XTest is missing.
    return available;
}
} // namespace snapshot
