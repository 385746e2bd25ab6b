/*
 * Holder, as the first base, builds the panel before ScaledEditor's constructor runs, so that
 * constructor receives a complete panel to size and scale.
 */
#include "KolvantireEditor.h"
#include "KolvantireContent.h"

#include "core/KolvantireProcessor.h"

namespace KolvantireWindowParts
{
    Holder::Holder (KolvantireProcessor& processor)
        : content (std::make_unique<KolvantireContent> (processor))
    {
    }

    Holder::~Holder() = default;
}

KolvantireEditor::KolvantireEditor (KolvantireProcessor& owner)
    : KolvantireWindowParts::Holder (owner),
      kqr::ScaledEditor (owner, *KolvantireWindowParts::Holder::content, "Kolvantire", 0.6, 1.6, 0.9)
{
}

KolvantireEditor::~KolvantireEditor() = default;
