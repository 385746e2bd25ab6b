#include "Tube.h"
#include "GlassOps.h"

// For now a powered frame is the live time sweep over the graticule, with the
// screen's own texts, through the glass.
void Tube::renderFrame()
{
    if (outputImage.isNull())
        return;

    if (! powerOn)
    {
        fillPoweredOff();
        return;
    }

    if (channel != graticuleChannel)
        drawGraticule();

    const auto c = channelColour (0.5f);
    drawSweepTrace (c.getFloatRed(), c.getFloatGreen(), c.getFloatBlue());
    sumScreen();

    {
        juce::Graphics g (screenImage);
        drawOsd (g);
    }

    updateGlow();
    compositeOutput (1.0f);
}

void Tube::fillPoweredOff()
{
    if (outputImage.isNull())
        return;

    const juce::Image::BitmapData output (outputImage, juce::Image::BitmapData::writeOnly);
    const auto w = output.width;
    const auto withBackdrop = ! backdropColours.empty();

    for (int y = 0; y < output.height; ++y)
    {
        auto* row = reinterpret_cast<std::uint32_t*> (output.getLinePointer (y));

        for (int x = 0; x < w; ++x)
        {
            const auto i = (size_t) y * (size_t) w + (size_t) x;
            row[x] = withBackdrop && screenMap[i] == glass::bezelPixel ? (backdropColours[i] | 0xff000000u)
                                                                       : 0xff000000u;
        }
    }
}
