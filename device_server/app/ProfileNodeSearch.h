#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** Finding a device's profile slot ("Profile" node) by the slot's position, the "value" of its
    "profileIndex" parameter. The whole tree is searched, the given node included; when several slots
    match, the last in depth-first order wins. Below a matching "Profile" node nothing is searched.

    The result is assigned only on a match (it then shares the matching node); pass an invalid tree
    and test it afterwards. Both only read the tree: call them on the thread that changes it.
*/

/** The slot whose "profileIndex" equals index (a parameter without a "value" counts as 0). */
void findProfileByIndex (const juce::ValueTree& tree, int index, juce::ValueTree& result);

/** The same, for a slot whose "profileValid" parameter is true as well. */
void findValidProfileByIndex (const juce::ValueTree& tree, int index, juce::ValueTree& result);
