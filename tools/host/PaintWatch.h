#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

/** Counts what a window and the windows inside it draw, from outside the
    drawing process, through the X server's DAMAGE extension: a hosted
    plug-in's editor is a window of its own, drawn by the plug-in's own copy of
    JUCE, which the host cannot see into. JUCE blits a repaint to its window as
    a burst of image puts; puts on one window less than a few milliseconds
    apart count as one paint. Reads the server on its own connection, from the
    thread that calls poll. */
class PaintWatch
{
public:
    /** Watches the component's top-level X window and every window below it. */
    explicit PaintWatch (juce::Component& topLevel);
    ~PaintWatch();

    /** Empty when watching; otherwise why the server cannot report damage. */
    juce::String problem() const { return failure; }

    /** Takes in what the server has reported since the last call. */
    void poll();

    /** Forgets every paint seen so far. */
    void restart();

    struct Window
    {
        unsigned long id = 0;
        int width = 0, height = 0;
        std::vector<double> paintMs;   // each paint's first put, in server milliseconds
        double lastPutMs = 0.0;
        juce::Rectangle<int> damaged;  // everything the paints covered
    };

    /** The window painted most often: a plug-in editor's own window. */
    const Window* busiest() const;

private:
    struct Connection;
    std::unique_ptr<Connection> x;
    std::vector<Window> windows;
    juce::String failure;
};
