/*
 * Passes a key's state on to the connection, leaving out repeats of the last one.
 */
#include "streamdeck_plugin/host/ESDAction.h"

#include <utility>

ESDAction::ESDAction (ESDConnection& c, juce::String a, juce::String ctx)
    : connection (c), actionId (std::move (a)), context (std::move (ctx))
{
}

void ESDAction::setState (int state)
{
    // An empty sentState equals no number, so the first state is sent even when it is 0.
    if (std::exchange (sentState, state) != state)
        connection.setState (context, state);
}
