/*
 * Wraps another JUCE low-level graphics context and passes each overridden call straight through
 * to it with the same arguments, returning its answer unchanged. It keeps no state of its own:
 * transform, clip, fill, font and saved states all live in the inner context. A paint routine
 * given this wrapper therefore sees the same results it would see on the inner context alone.
 */
#pragma once

// A graphics context that hands every call on to another one. Code that takes
// a route of its own on JUCE's software renderer does not recognise it, so
// whatever is painted through it is drawn by JUCE alone: the reference for
// the fast forms, painted by the very same components.

#include <juce_graphics/juce_graphics.h>

// Derives from the abstract context type, so it can stand wherever a LowLevelGraphicsContext is
// expected, while its dynamic type is JuceDrawnContext rather than the inner context's.
struct JuceDrawnContext : juce::LowLevelGraphicsContext
{
    // Holds a reference only; the inner context is neither copied nor owned, so it must outlive
    // this wrapper and keeps its state after the wrapper is gone.
    explicit JuceDrawnContext (juce::LowLevelGraphicsContext& c) : inner (c) {}

    bool isVectorDevice() const override                                              { return inner.isVectorDevice(); }
    void setOrigin (juce::Point<int> p) override                                      { inner.setOrigin (p); }
    void addTransform (const juce::AffineTransform& t) override                       { inner.addTransform (t); }
    float getPhysicalPixelScaleFactor() override                                      { return inner.getPhysicalPixelScaleFactor(); }
    bool clipToRectangle (const juce::Rectangle<int>& r) override                     { return inner.clipToRectangle (r); }
    bool clipToRectangleList (const juce::RectangleList<int>& r) override             { return inner.clipToRectangleList (r); }
    void excludeClipRectangle (const juce::Rectangle<int>& r) override                { inner.excludeClipRectangle (r); }
    void clipToPath (const juce::Path& p, const juce::AffineTransform& t) override    { inner.clipToPath (p, t); }
    void clipToImageAlpha (const juce::Image& i, const juce::AffineTransform& t) override { inner.clipToImageAlpha (i, t); }
    bool clipRegionIntersects (const juce::Rectangle<int>& r) override                { return inner.clipRegionIntersects (r); }
    juce::Rectangle<int> getClipBounds() const override                               { return inner.getClipBounds(); }
    bool isClipEmpty() const override                                                 { return inner.isClipEmpty(); }
    // Saved states are pushed on the inner context's own stack; the wrapper keeps no stack of its
    // own.
    void saveState() override                                                         { inner.saveState(); }
    void restoreState() override                                                      { inner.restoreState(); }
    void beginTransparencyLayer (float opacity) override                              { inner.beginTransparencyLayer (opacity); }
    void endTransparencyLayer() override                                              { inner.endTransparencyLayer(); }
    void setFill (const juce::FillType& f) override                                   { inner.setFill (f); }
    void setOpacity (float o) override                                                { inner.setOpacity (o); }
    void setInterpolationQuality (juce::Graphics::ResamplingQuality q) override       { inner.setInterpolationQuality (q); }
    void fillAll() override                                                           { inner.fillAll(); }
    void fillRect (const juce::Rectangle<int>& r, bool replace) override              { inner.fillRect (r, replace); }
    void fillRect (const juce::Rectangle<float>& r) override                          { inner.fillRect (r); }
    void fillRectList (const juce::RectangleList<float>& r) override                  { inner.fillRectList (r); }
    void fillPath (const juce::Path& p, const juce::AffineTransform& t) override      { inner.fillPath (p, t); }
    void drawImage (const juce::Image& i, const juce::AffineTransform& t) override    { inner.drawImage (i, t); }
    void drawLine (const juce::Line<float>& l) override                               { inner.drawLine (l); }
    void setFont (const juce::Font& f) override                                       { inner.setFont (f); }
    // Returns the inner context's own font reference, so what it refers to follows any later
    // setFont that reaches the inner context.
    const juce::Font& getFont() override                                              { return inner.getFont(); }
    void drawGlyph (int glyph, const juce::AffineTransform& t) override               { inner.drawGlyph (glyph, t); }
    // Passes the inner context's result back, so a caller that checks it takes the same branch it
    // would take without the wrapper.
    bool drawTextLayout (const juce::AttributedString& s, const juce::Rectangle<float>& r) override { return inner.drawTextLayout (s, r); }

    // Public, so test code can reach the wrapped context; bound once at construction and never
    // reseated.
    juce::LowLevelGraphicsContext& inner;
};
