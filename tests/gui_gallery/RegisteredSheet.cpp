#include "RegisteredSheet.h"

#include <iostream>

namespace tavra::test::gallery
{
    namespace
    {
        // A function's static, so that registrations in other files' static initialisers find it built.
        std::map<juce::String, SheetMaker>& registry()
        {
            static std::map<juce::String, SheetMaker> sheets;
            return sheets;
        }
    }

    RegisteredSheet::RegisteredSheet (const juce::String& name, SheetMaker make)
    {
        if (! registry().emplace (name, std::move (make)).second)
            std::cerr << "sheet " << name << " registered twice" << std::endl;
    }

    const std::map<juce::String, SheetMaker>& getRegisteredSheets()
    {
        return registry();
    }
}
