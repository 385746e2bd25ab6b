// kolvantire_host: loads KOLVANTIRE.vst3 the way a DAW does.
//
//   kolvantire_host [--plugin BUNDLE] [--checks] [--editor] [--snapshot FILE] [--pictures DIR]
//
// --checks      parameters, typed texts, pass-through audio and state, through
//               the module's VST3 interface; needs no display
// --editor      with --checks: opens and closes the editor while audio runs
//               (needs a display, e.g. under xvfb-run)
// --snapshot    plays a test signal, opens the editor and writes what it shows
//               to FILE as PNG (needs a display)
// --pictures    the same at zoom 0.6, 0.9 and 1.6 and after a turn of the Size
//               knob, as PNG files in DIR (needs a display)

#include "HostChecks.h"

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

    if (! checks && snapshotFile == juce::File() && picturesFolder == juce::File())
    {
        std::cerr << "usage: kolvantire_host [--plugin BUNDLE] [--checks] [--editor] [--snapshot FILE] [--pictures DIR]\n";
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
    }

    if ((checks && editor) || snapshotFile != juce::File() || picturesFolder != juce::File())
        runEditor (host, checks && editor, snapshotFile, picturesFolder);

    std::cout << (host.failures == 0 ? "all checks passed" : juce::String (host.failures) + " checks FAILED") << std::endl;
    return host.failures == 0 ? 0 : 1;
}
