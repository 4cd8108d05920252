#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

class ProfileComponent;

/** Shows the profile tiles whose list position lies in [first, last), each in the row of its position;
    it refers to the panel's tiles and owns none.
*/
class ProfileComponentContainer : public juce::Component
{
public:
    using Tiles = std::vector<std::unique_ptr<ProfileComponent>>;

    static constexpr int rowHeight = 25;

    ProfileComponentContainer (const Tiles& tiles, int first, int last);

    bool holdsPosition (int position) const noexcept   { return position >= first && position < last; }

    /** Rows the container needs: one per named tile of its range. */
    int getNumNamedTiles() const;

    /** The highest position of a named tile of its range, or -1. */
    int getLastNamedPosition() const;

    void resized() override;

private:
    const Tiles& tiles;
    const int first, last;
};
