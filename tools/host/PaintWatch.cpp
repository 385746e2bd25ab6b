/*
 * Counts the paints of a top-level X window and of every window below it, from DAMAGE reports read
 * on a private connection. The constructor walks the window tree once and creates one
 * raw-rectangle damage object per window, so windows created later go unwatched. poll drains the
 * events, groups puts into paints and clears the server's record. restart drains and then forgets,
 * and busiest picks the window that painted most.
 */
#include "PaintWatch.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>

namespace
{
// Puts closer than this on one window belong to one paint: JUCE blits all the
// rectangles of a repaint one after the other, and frames come 16 ms apart.
constexpr double sameBurstMs = 4.0;

// Depth first, each window before its children, so the top-level window comes first. A window the
// server cannot query stays in the list without children.
void collectWindows (Display* display, ::Window window, std::vector<::Window>& into)
{
    into.push_back (window);

    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;

    if (XQueryTree (display, window, &root, &parent, &children, &count) == 0)
        return;

    for (unsigned int i = 0; i < count; ++i)
        collectWindows (display, children[i], into);

    if (children != nullptr)
        XFree (children);
}
} // namespace

// The damage handles are destroyed before the connection they belong to closes; with no display
// there is nothing to release.
struct PaintWatch::Connection
{
    Display* display = nullptr;
    int eventBase = 0;
    std::vector<Damage> damages;

    ~Connection()
    {
        if (display == nullptr)
            return;

        for (auto d : damages)
            XDamageDestroy (display, d);

        XCloseDisplay (display);
    }
};

PaintWatch::PaintWatch (juce::Component& topLevel) : x (std::make_unique<Connection>())
{
    auto* peer = topLevel.getPeer();

    if (peer == nullptr)
    {
        failure = "the window is not on the screen";
        return;
    }

    // A connection of its own, so reading events here takes nothing from JUCE's connection.
    x->display = XOpenDisplay (nullptr);

    if (x->display == nullptr)
    {
        failure = "no X display";
        return;
    }

    int errorBase = 0;

    if (! XDamageQueryExtension (x->display, &x->eventBase, &errorBase))
    {
        failure = "the X server has no DAMAGE extension";
        return;
    }

    int major = 1, minor = 1;
    XDamageQueryVersion (x->display, &major, &minor);

    std::vector<::Window> found;
    collectWindows (x->display, (::Window) (juce::pointer_sized_uint) peer->getNativeHandle(), found);

    for (auto w : found)
    {
        XWindowAttributes attributes {};
        XGetWindowAttributes (x->display, w, &attributes);

        Window watched;
        watched.id = (unsigned long) w;
        watched.width = attributes.width;
        watched.height = attributes.height;
        windows.push_back (watched);

        // Every put reported, with its own rectangle: the bursts are counted here.
        x->damages.push_back (XDamageCreate (x->display, w, XDamageReportRawRectangles));
    }

    // Returns only once the server has handled every creation, so puts from here on are reported.
    XSync (x->display, False);
}

PaintWatch::~PaintWatch() = default;

void PaintWatch::poll()
{
    if (failure.isNotEmpty())
        return;

    while (XPending (x->display) > 0)
    {
        XEvent event;
        XNextEvent (x->display, &event);

        if (event.type != x->eventBase + XDamageNotify)
            continue;

        const auto& damage = *reinterpret_cast<const XDamageNotifyEvent*> (&event);

        for (auto& w : windows)
        {
            if (w.id != (unsigned long) damage.drawable)
                continue;

            const auto ms = (double) damage.timestamp;

            // The gap counts from the last put, not from the paint's first: puts at 1000, 1002 and
            // 1005 ms are one paint at 1000, and a put at 1017 starts the next.
            if (w.paintMs.empty() || ms - w.lastPutMs > sameBurstMs)
                w.paintMs.push_back (ms);

            w.lastPutMs = ms;

            const juce::Rectangle<int> area (damage.area.x, damage.area.y, damage.area.width, damage.area.height);
            w.damaged = w.damaged.isEmpty() ? area : w.damaged.getUnion (area);
        }
    }

    // The reported rectangles pile up in the server's record of each damage
    // until they are taken away.
    for (auto d : x->damages)
        XDamageSubtract (x->display, d, None, None);

    XFlush (x->display);
}

void PaintWatch::restart()
{
    // Drains what is already queued; left there, it would count as new paints at the next poll.
    poll();

    for (auto& w : windows)
    {
        w.paintMs.clear();
        w.damaged = {};
    }
}

const PaintWatch::Window* PaintWatch::busiest() const
{
    const Window* best = nullptr;

    // A tie keeps the earlier window, the top-level one first; null only when nothing is watched.
    for (const auto& w : windows)
        if (best == nullptr || w.paintMs.size() > best->paintMs.size())
            best = &w;

    return best;
}
