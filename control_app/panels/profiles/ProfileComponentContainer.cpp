/*
 * Counts, measures and lays out the tiles of one range of list positions. Positions are read from
 * the tiles on each call and not cached, so after a tile moves, resized() has to run again to
 * place it.
 */
#include "control_app/panels/profiles/ProfileComponentContainer.h"

#include "control_app/panels/profiles/ProfileComponent.h"

ProfileComponentContainer::ProfileComponentContainer (const Tiles& panelTiles, int firstPosition, int lastPosition)
    : juce::Component ("ProfileComponentContainer"), tiles (panelTiles), first (firstPosition), last (lastPosition)
{
}

int ProfileComponentContainer::getNumNamedTiles() const
{
    int count = 0;

    for (const auto& tile : tiles)
        if (holdsPosition (tile->getPosition()) && tile->isNamed())
            ++count;

    return count;
}

int ProfileComponentContainer::getLastNamedPosition() const
{
    int highest = -1;

    for (const auto& tile : tiles)
        if (holdsPosition (tile->getPosition()) && tile->isNamed())
            highest = juce::jmax (highest, tile->getPosition());

    return highest;
}

// With first 4, the tile at position 6 goes to y = (6 - 4) * 25 = 50. Tiles outside the range keep
// their bounds.
void ProfileComponentContainer::resized()
{
    // Every tile keeps the row of its own position, so gaps in the positions leave gaps.
    for (const auto& tile : tiles)
        if (holdsPosition (tile->getPosition()))
            tile->setBounds (0, (tile->getPosition() - first) * rowHeight, getWidth(), rowHeight);
}
