/*
 * Sets up what all strips share: identity, name, format and number displays, and the attributes
 * describing the channel on its processor. Fader and top row are only constructed here; the
 * subclass registers and fills them in buildSections.
 */
#include "device_server/control_surface/ExChannel.h"

// The initialisers follow the declaration order, as persistenceText needs channelIndex. With an
// index of -1 and a tree "index" of 4, the channel is 4, the persistence text "channel_4" and the
// number shown 5.
ExChannel::ExChannel (const juce::ValueTree& stripTree, std::shared_ptr<shared::ValueModelService> service, const juce::String& format,
                      int type, const juce::String& group, juce::uint32 colour, int index, const juce::String& givenName)
    : ExProcessor (std::move (service)),
      tree (stripTree),
      channelIndex (index == -1 ? (int) stripTree.getProperty ("index") : index),
      persistenceText ("channel_" + juce::String (channelIndex)),
      name (givenName.isEmpty() ? stripTree.getProperty ("name").toString() : givenName)
{
    setIntAttribute (17, 0, 0);
    setIntAttribute (27, 2, 0);
    nameDisplay.configure (0, 1, name);
    formatDisplay.configure (2, 5, format);
    numberDisplay.configure (1, 4, juce::String (channelIndex + 1));
    eucon().EuProcessorSetPersistenceID (getHandle(), persistenceText.toRawUTF8());
    setIntAttribute (79, type, 1);
    setStringAttribute (44, group, 1);
    // The cast keeps the bits: 0xff121212 is passed as the negative int -15592942.
    setIntAttribute (45, (int) colour, 1);
    setStringAttribute (43, format, 0);
    setIntAttribute (47, channelIndex, 0);
}

void ExChannel::setStringAttribute (uint32_t attribute, const juce::String& value, int flag)
{
    eucon().EuCommonSetAttribute2Uint32String (getHandle(), attribute, value.toRawUTF8(), flag);
}

void ExChannel::setIntAttribute (uint32_t attribute, int value, int flag)
{
    eucon().EuCommonSetAttribute2Uint32Int32 (getHandle(), attribute, value, flag);
}
