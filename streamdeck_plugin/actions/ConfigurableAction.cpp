#include "streamdeck_plugin/actions/ConfigurableAction.h"

void ConfigurableAction::settingsChanged (const juce::var&, const juce::var& newSettings)
{
    applySettings (newSettings);
}

void ConfigurableAction::appeared()
{
    applySettings (settings);

    // Settings that bind nothing here (an output or parameter this device lacks): say so on the key.
    if (! key.isAvailable() && ! dial.isAvailable())
        setAvailable (false);

    ESDWidgetAction::appeared();
}

void ConfigurableAction::disappeared()
{
    setAvailable (false);
}
