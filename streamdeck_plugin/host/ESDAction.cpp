#include "streamdeck_plugin/host/ESDAction.h"

ESDAction::ESDAction (ESDConnection& c, juce::String a, juce::String ctx)
    : connection (c), actionId (std::move (a)), context (std::move (ctx))
{
}
