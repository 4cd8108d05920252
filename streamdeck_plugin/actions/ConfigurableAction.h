#pragma once

#include "streamdeck_plugin/actions/ESDWidgetAction.h"

/** An action bound by its settings: new settings and each appearance apply them again; disappearing
    makes the key unavailable.
*/
class ConfigurableAction : public ESDWidgetAction
{
public:
    using ESDWidgetAction::ESDWidgetAction;

    void settingsChanged (const juce::var& oldSettings, const juce::var& newSettings) override;
    void appeared() override;
    void disappeared() override;

protected:
    virtual void applySettings (const juce::var& settings) = 0;
};
