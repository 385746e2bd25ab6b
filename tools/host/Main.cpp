// kolvantire_host: loads KOLVANTIRE.vst3 the way a DAW does.
//
//   kolvantire_host [--plugin BUNDLE] [--checks] [--editor] [--snapshot FILE] [--pictures DIR]
//   kolvantire_host [--plugin BUNDLE] --soak SECONDS [--zoom Z] [--display wave|xy|lab]
//                   [--channel 1..6|U] [--signal silence|sine|noise] [--size 0..8]
//
// --checks      parameters, typed texts, pass-through audio and state, through
//               the module's VST3 interface; needs no display
// --editor      with --checks: opens and closes the editor while audio runs
//               (needs a display, e.g. under xvfb-run)
// --snapshot    plays a test signal, opens the editor and writes what it shows
//               to FILE as PNG (needs a display)
// --pictures    the same at zoom 0.6, 0.9, 1.33 and 1.6 and after a turn of the Size
//               knob, as PNG files in DIR (needs a display)
// --soak        the editor in a window for SECONDS while the signal plays in
//               real time (zoom 0.9, wave, channel 1, noise at size 8 unless
//               given): frames per second, the screen's timer period and the
//               CPU used (needs a display)

#include "HostChecks.h"
#include "Soak.h"

#include <iostream>

int main (int argc, char** argv)
{
    const juce::StringArray args (argv + 1, argc - 1);

    auto valueOf = [&args] (const char* option, const juce::String& fallback)
    {
        const auto at = args.indexOf (option);
        return at >= 0 && at + 1 < args.size() ? args[at + 1] : fallback;
    };

    const auto here = juce::File::getCurrentWorkingDirectory();
    const auto bundle = here.getChildFile (valueOf ("--plugin", KOLVANTIRE_DEFAULT_BUNDLE));
    const auto checks = args.contains ("--checks");
    const auto editor = args.contains ("--editor");
    const auto snapshotName = valueOf ("--snapshot", {});
    const auto snapshotFile = snapshotName.isNotEmpty() ? here.getChildFile (snapshotName) : juce::File();
    const auto picturesName = valueOf ("--pictures", {});
    const auto picturesFolder = picturesName.isNotEmpty() ? here.getChildFile (picturesName) : juce::File();

    const auto soak = args.contains ("--soak");
    SoakSettings soakSettings;
    soakSettings.seconds = valueOf ("--soak", "0").getDoubleValue();
    soakSettings.zoom = valueOf ("--zoom", "0.9").getDoubleValue();
    soakSettings.display = valueOf ("--display", soakSettings.display);
    soakSettings.channel = valueOf ("--channel", soakSettings.channel).toUpperCase();
    soakSettings.signal = valueOf ("--signal", soakSettings.signal);
    soakSettings.size = valueOf ("--size", juce::String (soakSettings.size)).getIntValue();

    if (soak && soakSettings.problem().isNotEmpty())
    {
        std::cerr << soakSettings.problem() << "\n";
        return 2;
    }

    if (! checks && ! soak && snapshotFile == juce::File() && picturesFolder == juce::File())
    {
        std::cerr << "usage: kolvantire_host [--plugin BUNDLE] [--checks] [--editor] [--snapshot FILE] [--pictures DIR]\n"
                     "       kolvantire_host [--plugin BUNDLE] --soak SECONDS [--zoom Z] [--display wave|xy|lab]\n"
                     "                       [--channel 1..6|U] [--signal silence|sine|noise] [--size 0..8]\n";
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    Host host;

    std::cout << "module " << bundle.getFullPathName() << "\n";

    if (! host.load (bundle))
        return 1;

    if (checks)
    {
        checkParameters (host);
        checkTypedTexts (host);
        checkAudioPassesThrough (host);
        checkStateRoundTrip (host);
        checkStateTrailer (host);
    }

    if ((checks && editor) || snapshotFile != juce::File() || picturesFolder != juce::File())
        runEditor (host, checks && editor, snapshotFile, picturesFolder);

    if (soak)
        runSoak (host, soakSettings);

    std::cout << (host.failures == 0 ? "all checks passed" : juce::String (host.failures) + " checks FAILED") << std::endl;
    return host.failures == 0 ? 0 : 1;
}
