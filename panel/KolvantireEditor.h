#pragma once

#include "toolkit/ScaledEditor.h"

#include <memory>

class KolvantireContent;
class KolvantireProcessor;

namespace KolvantireWindowParts
{
    /** Owns the panel. As the editor's first base it builds the panel before
        the scaled editor reads its size, and deletes it only after the scaled
        editor has gone and let go of it. */
    struct Holder
    {
        explicit Holder (KolvantireProcessor& processor);
        ~Holder();

        std::unique_ptr<KolvantireContent> content;
    };
}

/** The plug-in's window: the front panel, scaled by the zoom the user last
    chose (kept under the editor id "Kolvantire"), between 0.6 and 1.6. */
class KolvantireEditor : private KolvantireWindowParts::Holder,
                         public kqr::ScaledEditor
{
public:
    explicit KolvantireEditor (KolvantireProcessor& owner);
    ~KolvantireEditor() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KolvantireEditor)
};
