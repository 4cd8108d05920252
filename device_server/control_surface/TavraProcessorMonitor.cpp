/*
 * Ties a fixed set of surface controls to parameters found in the outputs and routers trees, and
 * hands the surface's value changes back to those controls. Binding runs once, from the
 * constructor, and gives each control a number from 1 to 9; onPrimitive picks the control by the
 * same number, so the two must be changed together. A parameter that is not found leaves its
 * control unbound, and the rest are still set up.
 */
#include "device_server/control_surface/TavraProcessorMonitor.h"

TavraProcessorMonitor::TavraProcessorMonitor (const juce::ValueTree& outputsNode, const juce::ValueTree& routersNode,
                                              const juce::ValueTree& stateNode, std::shared_ptr<shared::ValueModelService> service)
    : ExProcessor (std::move (service)),
      outputs (outputsNode), routers (routersNode), state (stateNode),
      speakerGroups (outputsNode)
{
    eucon().EuCommonSetAttributeInt32Int32 (getHandle(), 17, 2, 0);
    eucon().EuCommonSetAttributeInt32Int32 (getHandle(), 27, 6, 0);
    bindOutputControls();
}

TavraProcessorMonitor::~TavraProcessorMonitor()
{
    // The destructor's body runs before the member controls are destroyed, so this comes while the
    // controls onPrimitive reaches into still exist.
    setReceivingSurfaceEvents (false);
}

void TavraProcessorMonitor::bindOutputControls()
{
    const auto dspRouter = routers.getChildWithProperty ("name", "DSP Router");

    if (const auto source = findParam (dspRouter, "Src", true); source.isValid())
    {
        inputSource.addToProcessor (1, 3);
        inputSource.initialiseWithVT (source);
    }

    outputKeys.addToProcessor (2, 21);

    for (const auto& [groupId, outputIndexes] : speakerGroups.getGroups())
    {
        const auto name = SpeakerGroupHelper::getGroupName (groupId);
        auto* key = outputKeys.appendKey (std::make_unique<SpeakerGroupSwitch> (name, name, this, groupId, speakerGroups, "Mute"));
        int memberId = 0;

        // The member id comes from the library, so a group is mapped only when its key was made
        // and the call returned 0; other groups are absent from getGroupKeyMembers().
        if (key != nullptr && eucon().EuControlGetMemberControlIdV21 (key->getHandle(), &memberId) == 0)
            outputKeys.mapValue (groupId, memberId);
    }

    // The master is found by its "index" property, not by its place among the children.
    const auto master = outputs.getChildWithProperty ("index", 0);

    if (const auto volume = findParam (master, "Vol", true); volume.isValid())
    {
        masterVolume.bindKnob (volume);
        masterVolume.addToProcessor (3, 1);
        masterVolume.setLabels ("Master Volume", "Main", "Master");
    }

    if (const auto mute = findParam (master, "Mute", true); mute.isValid())
        masterMute.setup (4, 4, mute, true);

    if (const auto dimParameter = findParam (master, "Dim", true); dimParameter.isValid())
        dim.setup (5, 5, dimParameter, true);

    std::vector<juce::ValueTree> headphones;

    for (const auto& output : outputs)
        if (output.hasProperty ("outputType") && (int) output.getProperty ("outputType") == 1)
            headphones.push_back (output);

    struct Headphone { ControlKnob& volume; ControlSwitch& mute; int volumeId, volumeRole, muteId, muteRole; const char* second; const char* third; const char* name; };
    const Headphone controls[] = { { headphone1Volume, headphone1Mute, 6, 10, 7, 28, "HP1", "HP1 Vol", "Headphone 1 Volume" },
                                   { headphone2Volume, headphone2Mute, 8, 11, 9, 30, "HP2", "HP2 Vol", "Headphone 2 Volume" } };

    // The shorter list sets the count: with three headphone outputs the third gets no controls,
    // with one the second pair stays unbound.
    for (size_t i = 0; i < std::min (headphones.size(), std::size (controls)); ++i)
    {
        const auto& c = controls[i];

        if (const auto volume = findParam (headphones[i], "Vol", true); volume.isValid())
        {
            c.volume.bindKnob (volume);
            c.volume.addToProcessor (c.volumeId, c.volumeRole);
            c.volume.setLabels (c.name, c.second, c.third);
        }

        if (const auto mute = findParam (headphones[i], "Mute", true); mute.isValid())
            c.mute.setup (c.muteId, c.muteRole, mute, true);
    }
}

void TavraProcessorMonitor::onPrimitive (int eventCode, int controlId, int memberId, int primitiveIndex, uint16_t value)
{
    if (eventCode != tavra::eucon::valueChangedEvent)
        return;

    if (controlId == 1)
    {
        // A change to 0 is dropped here, so one press does not select twice.
        if (value != 0)
            inputSource.onKeyPressed (primitiveIndex, memberId);

        return;
    }

    // Both key containers come before the primitive index check below, because they take the index
    // themselves.
    if (controlId == 2)
    {
        outputKeys.onPrimitive (primitiveIndex, memberId);
        return;
    }

    if (primitiveIndex != 0)
        return;

    // The event's value is not passed on: each control reads its own value from the surface.
    // Numbers without a control are ignored.
    switch (controlId)
    {
        case 3: masterVolume.getKnob().readSurfaceValue(); break;
        case 4: masterMute.readSurfaceValue(); break;
        case 5: dim.readSurfaceValue(); break;
        case 6: headphone1Volume.getKnob().readSurfaceValue(); break;
        case 7: headphone1Mute.readSurfaceValue(); break;
        case 8: headphone2Volume.getKnob().readSurfaceValue(); break;
        case 9: headphone2Mute.readSurfaceValue(); break;
        default: break;
    }
}
