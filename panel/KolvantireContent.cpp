#include "KolvantireContent.h"

KolvantireContent::KolvantireContent (KolvantireProcessor&)
{
    setName ("KolvantireContent");
    setSize (760, 680);
}

KolvantireContent::~KolvantireContent() = default;

void KolvantireContent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff202428));
}
