#pragma once

// Shared helpers for the panel control tests: a recorder of what reaches a
// parameter, a synthetic mouse, and painting into images.

#include "core/KolvantireProcessor.h"
#include "tests/PictureOutput.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <string>
#include <vector>

namespace controltest
{

/** Records, in order, every gesture edge and value change a parameter announces:
    "begin", "end" and the natural value as text ("5", "2.5"). */
class ParameterRecorder : private juce::AudioProcessorParameter::Listener
{
public:
    explicit ParameterRecorder (juce::RangedAudioParameter& p) : parameter (p) { parameter.addListener (this); }
    ~ParameterRecorder() override { parameter.removeListener (this); }

    /** The events so far, separated by blanks, e.g. "begin 5 end". */
    std::string text() const
    {
        std::string s;

        for (const auto& e : events)
            s += (s.empty() ? "" : " ") + e;

        return s;
    }

    void clear() { events.clear(); }

    std::vector<std::string> events;
    int begins = 0, ends = 0, openGestures = 0, deepestNesting = 0;

private:
    void parameterValueChanged (int, float newValue) override
    {
        const auto natural = parameter.convertFrom0to1 (newValue);
        events.push_back (natural == std::floor (natural) ? std::to_string ((long long) natural)
                                                          : juce::String (natural).toStdString());
    }

    void parameterGestureChanged (int, bool starting) override
    {
        events.push_back (starting ? "begin" : "end");
        (starting ? begins : ends)++;
        openGestures += starting ? 1 : -1;
        deepestNesting = juce::jmax (deepestNesting, openGestures);
    }

    juce::RangedAudioParameter& parameter;
};

/** Drives a component's mouse handlers directly with events built against it, the
    way JUCE would deliver them; positions are the component's own pixels. */
class SyntheticMouse
{
public:
    explicit SyntheticMouse (juce::Component& c) : component (c) {}

    void down (float y, float x = 20.0f, juce::ModifierKeys::Flags button = juce::ModifierKeys::leftButtonModifier)
    {
        downPosition = { x, y };
        buttons = button;
        component.mouseDown (event ({ x, y }, 1, false));
    }

    void drag (float y, float x = 20.0f) { component.mouseDrag (event ({ x, y }, 1, true)); }
    void up (float y, float x = 20.0f)   { component.mouseUp (event ({ x, y }, 1, false)); }
    void click (float y = 20.0f)         { down (y); up (y); }

    /** The second click's double-click event on its own, without the presses. */
    void doubleClickEvent() { component.mouseDoubleClick (event (downPosition, 2, false)); }

    /** A whole double-click as JUCE delivers it: press, release, press, release,
        then the double-click. */
    void doubleClick (float y = 20.0f)
    {
        click (y);
        down (y);
        up (y);
        doubleClickEvent();
    }

    void wheel (float deltaX, float deltaY, bool smooth)
    {
        juce::MouseWheelDetails details;
        details.deltaX = deltaX;
        details.deltaY = deltaY;
        details.isReversed = false;
        details.isSmooth = smooth;
        details.isInertial = false;
        component.mouseWheelMove (event (downPosition, 0, false), details);
    }

private:
    juce::MouseEvent event (juce::Point<float> position, int clicks, bool dragged) const
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position,
                                 juce::ModifierKeys (buttons), juce::MouseInputSource::defaultPressure,
                                 juce::MouseInputSource::defaultOrientation, juce::MouseInputSource::defaultRotation,
                                 juce::MouseInputSource::defaultTiltX, juce::MouseInputSource::defaultTiltY,
                                 &component, &component, now, downPosition, now, clicks, dragged);
    }

    juce::Component& component;
    juce::Point<float> downPosition { 20.0f, 20.0f };
    int buttons = juce::ModifierKeys::leftButtonModifier;
};

/** A fresh processor for each test: the real parameter layout. */
struct ProcessorFixture
{
    std::unique_ptr<KolvantireProcessor> processor = std::make_unique<KolvantireProcessor>();

    juce::RangedAudioParameter& param (const char* id) const
    {
        auto* p = processor->parameters.getParameter (id);
        jassert (p != nullptr);
        return *p;
    }

    /** Sets a natural value the way a host or automation would. */
    static void hostSets (juce::RangedAudioParameter& p, float natural)
    {
        p.setValueNotifyingHost (p.convertTo0to1 (natural));
    }

    static float natural (const juce::RangedAudioParameter& p) { return p.convertFrom0to1 (p.getValue()); }
};

/** A parameter over any range, for ranges the plug-in's own layout does not have. */
class RangeParameter : public juce::RangedAudioParameter
{
public:
    RangeParameter (juce::NormalisableRange<float> r, float defaultNatural)
        : juce::RangedAudioParameter (juce::ParameterID { "test", 1 }, "Test"),
          range (r),
          defaultNormalised (r.end > r.start ? r.convertTo0to1 (defaultNatural) : 0.0f),
          normalised (defaultNormalised)
    {
    }

    float getValue() const override                   { return normalised; }
    void setValue (float v) override                  { normalised = v; }
    float getDefaultValue() const override            { return defaultNormalised; }
    juce::String getText (float v, int) const override { return juce::String (convertFrom0to1 (v)); }
    float getValueForText (const juce::String& t) const override { return convertTo0to1 (t.getFloatValue()); }
    const juce::NormalisableRange<float>& getNormalisableRange() const override { return range; }

private:
    juce::NormalisableRange<float> range;
    float defaultNormalised, normalised;
};

/** A range holding the single value v. JUCE's constructor asserts on an empty
    range, so it is narrowed after construction. */
inline juce::NormalisableRange<float> singleValueRange (float v)
{
    juce::NormalisableRange<float> range (v, v + 1.0f);
    range.end = v;
    return range;
}

/** Owns one RangeParameter the way a plug-in owns its parameters, so that the
    parameter has the processor and index that gestures expect. */
class RangeHost : public juce::AudioProcessor
{
public:
    RangeHost (juce::NormalisableRange<float> range, float defaultNatural)
    {
        auto p = std::make_unique<RangeParameter> (range, defaultNatural);
        parameter = p.get();
        addParameter (p.release());
    }

    using juce::AudioProcessor::processBlock;

    const juce::String getName() const override                  { return "RangeHost"; }
    void prepareToPlay (double, int) override                    {}
    void releaseResources() override                             {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override                 { return 0.0; }
    bool acceptsMidi() const override                            { return false; }
    bool producesMidi() const override                           { return false; }
    juce::AudioProcessorEditor* createEditor() override          { return nullptr; }
    bool hasEditor() const override                              { return false; }
    int getNumPrograms() override                                { return 1; }
    int getCurrentProgram() override                             { return 0; }
    void setCurrentProgram (int) override                        {}
    const juce::String getProgramName (int) override             { return {}; }
    void changeProgramName (int, const juce::String&) override   {}
    void getStateInformation (juce::MemoryBlock&) override       {}
    void setStateInformation (const void*, int) override         {}

    RangeParameter* parameter = nullptr;
};

/** Texts joined with " | ", for readable failures. */
inline std::string joined (const juce::StringArray& texts)
{
    return texts.joinIntoString (" | ").toStdString();
}

/** The panel's control strip colour, painted behind each control. */
inline const juce::Colour background { 0xff171615 };

/** Paints the component over the strip colour into an image of its size times scale. */
inline juce::Image render (juce::Component& c, float scale)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (1, juce::roundToInt ((float) c.getWidth() * scale)),
                       juce::jmax (1, juce::roundToInt ((float) c.getHeight() * scale)), true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.fillAll (background);
    g.addTransform (juce::AffineTransform::scale (scale));
    c.paint (g);
    return image;
}

/** The pixel under a point given in the controls' drawing units (component pixels / 1.2). */
inline juce::Colour probe (const juce::Image& image, float scale, juce::Point<float> unitsPoint)
{
    const auto p = unitsPoint * (1.2f * scale);
    return image.getPixelAt ((int) std::floor (p.x), (int) std::floor (p.y));
}

/** The reddest value found in a box given in drawing units: where lettering is. */
inline int maxRedIn (const juce::Image& image, float scale, juce::Rectangle<float> unitsBox)
{
    const auto box = (unitsBox * (1.2f * scale)).getSmallestIntegerContainer().getIntersection (image.getBounds());
    int best = 0;

    for (int y = box.getY(); y < box.getBottom(); ++y)
        for (int x = box.getX(); x < box.getRight(); ++x)
            best = juce::jmax (best, (int) image.getPixelAt (x, y).getRed());

    return best;
}

/** True when every pixel of the pixel area equals the colour. */
inline bool allPixelsAre (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
{
    area = area.getIntersection (image.getBounds());

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getPixelAt (x, y) != colour)
                return false;

    return true;
}

/** True when two images have the same size and pixels. */
inline bool samePixels (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;

    return true;
}

/** Largest absolute difference of the colour channels (alpha ignored: all opaque here). */
inline int colourDistance (juce::Colour a, juce::Colour b)
{
    return juce::jmax (std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                       std::abs (a.getBlue() - b.getBlue()));
}

/** Lays images side by side with a small gap and writes them as one PNG; false when
    the file could not be written. */
[[nodiscard]] inline bool writeSheet (const juce::String& name, const std::vector<juce::Image>& images)
{
    int width = 0, height = 0;

    for (const auto& i : images)
    {
        width += i.getWidth() + 4;
        height = juce::jmax (height, i.getHeight());
    }

    juce::Image sheet (juce::Image::ARGB, juce::jmax (width, 1), juce::jmax (height, 1), true, juce::SoftwareImageType());
    {
        juce::Graphics g (sheet);
        g.fillAll (juce::Colour (0xff404040));
        int x = 0;

        for (const auto& i : images)
        {
            g.drawImageAt (i, x, 0);
            x += i.getWidth() + 4;
        }
    }

    return writePng (sheet, name);
}

} // namespace controltest
