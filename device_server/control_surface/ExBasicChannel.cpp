/*
 * Lays out a mix strip with a fader, an optional mute and a top row of ten section cells. The
 * constructor builds everything once, and surface changes return through onPrimitive, which serves
 * the fader alone.
 */
#include "device_server/control_surface/ExBasicChannel.h"

ExBasicChannel::ExBasicChannel (const juce::ValueTree& mix, std::shared_ptr<shared::ValueModelService> service, const juce::String& format,
                                int type, const juce::String& group, juce::uint32 colour, int channelIndex, const juce::String& name)
    : ExChannel (mix, std::move (service), format, type, group, colour, channelIndex, name)
{
    // Called here because a virtual call from the base constructor would not reach this override.
    buildSections();
}

ExBasicChannel::~ExBasicChannel()
{
    // Events are switched off while the controls still exist and onPrimitive still resolves to
    // this class; neither holds once this body has ended.
    setReceivingSurfaceEvents (false);
}

void ExBasicChannel::buildSections()
{
    // The id 3 must match the one tested in onPrimitive.
    fader.addToProcessor (3, 6);

    if (const auto volume = findParam (tree, "Vol", false); volume.isValid())
        fader.bindSlider (volume);

    if (const auto mute = findParam (tree, "Mute", false); mute.isValid())
        fader.bindMute (mute);

    top.addToProcessor (4, 21);
    const char* const sections[] = { "Avid.Chan.Inserts", "Avid.Chan.Input", "Avid.Chan.Dynamics", "Avid.Chan.Eq", "Avid.Chan.AuxSend",
                                     "Avid.Chan.Pan", "Avid.Chan.Group", "Avid.Chan.Mix", "Avid.Chan.HEAT", "Avid.Chan.VI" };

    // The array position is the cell index, so reordering the names moves the sections:
    // "Avid.Chan.Eq" is cell 3.
    for (uint32_t cell = 0; cell < std::size (sections); ++cell)
        top.addSectionCell (cell, sections[cell], " ");
}

void ExBasicChannel::onPrimitive (int eventCode, int controlId, int, int primitiveIndex, uint16_t)
{
    if (eventCode == tavra::eucon::valueChangedEvent && controlId == 3)
        routeFader (primitiveIndex);
}
