/*
 * Assembles an input channel's strip: fader, mute, solo, stereo link and a top row of ten cells,
 * some of which open into sub-arrays for the input stage, sends, pans and link group. The
 * constructor sets two more displays and runs buildSections once, binding the parameters found in
 * the channel, input, pair and mixer trees and skipping those that are absent. Surface events
 * return through onPrimitive, whose control ids must match the ones given out while building.
 */
#include "device_server/control_surface/ExInputChannel.h"

#include "shared/model/tree/TreeQuery.h"

namespace
{
    // The cases run parallel to groupTextFor, so index 1 gives 0xff3a3a3a together with
    // "Microphone". An unknown index gives 0 here and an empty text there.
    juce::uint32 colourFor (int groupIndex)
    {
        switch (groupIndex)
        {
            case 0:  return 0xff121212;
            case 1:  return 0xff3a3a3a;
            case 2:  return 0xff1c1c19;
            default: return 0;
        }
    }

    // Holds borrowed pointers, so the strings behind them must live until addCell returns.
    struct Labels { const char* longText; const char* second; const char* third; };

    // Hands the cell back so that the caller can bind it. The result is null when the set has no
    // processor, or when the index lies below the pushed count without a matching cell.
    ControlKnobCell* addCell (ControlKnobSet& set, uint32_t index, const juce::String& name, int ringMode, const Labels& labels)
    {
        auto* cell = set.getOrCreateCell (index, name, ringMode);

        if (cell != nullptr)
            cell->setLabels (labels.longText, labels.second, labels.third);

        return cell;
    }
}

juce::String ExInputChannel::groupTextFor (int groupIndex)
{
    switch (groupIndex)
    {
        case 0:  return "DAW";
        case 1:  return "Microphone";
        case 2:  return "Optical";
        default: return {};
    }
}

ExInputChannel::ExInputChannel (const juce::ValueTree& channel, const juce::ValueTree& inputNode, const juce::ValueTree& pairNode,
                                const juce::ValueTree& mixerNode, std::shared_ptr<shared::ValueModelService> service, int groupIndex)
    : ExChannel (channel, std::move (service), "Mono", 4, groupTextFor (groupIndex), colourFor (groupIndex), -1, {}),
      input (inputNode), pair (pairNode), mixer (mixerNode)
{
    inputName.configure (1, 2, groupTextFor (groupIndex));
    outputName.configure (2, 3, "Master Mix");
    // Runs in the body, after input, pair and mixer are set, because the sections read all three.
    buildSections();
}

ExInputChannel::~ExInputChannel()
{
    // Stops events before the members they are routed to are destroyed.
    setReceivingSurfaceEvents (false);
}

void ExInputChannel::buildSections()
{
    fader.addToProcessor (5, 6);

    if (const auto volume = findParam (tree, "Vol", false); volume.isValid())
        fader.bindSlider (volume);

    if (const auto mute = findParam (tree, "Mute", false); mute.isValid())
        fader.bindMute (mute);

    // Solo is registered only when the parameter exists; the fader above is registered in either
    // case.
    if (const auto soloParameter = findParam (tree, "Solo", true); soloParameter.isValid())
    {
        solo.bind (soloParameter, true);
        solo.addToProcessor (6, 9);
    }

    // From here on the cells of the top row are created strictly from 0 to 9, with the helpers
    // filling 1, 4 and 5. Creating 5 before 4 would make getOrCreateCell return null for 4 once
    // five or more cells were pushed.
    top.addToProcessor (9, 21);
    top.addSectionCell (0, "Avid.Chan.Inserts", " ");
    buildInputStage();
    top.addSectionCell (2, "Avid.Chan.Dynamics", " ");
    top.addSectionCell (3, "Avid.Chan.Eq", " ");
    buildSendsAndPans();

    group.addSubset (13, 28, "Avid.Chan.Group");

    // The stereo link appears twice, as a control of its own and as a switch in the group cell,
    // both bound to the same parameter.
    if (const auto stereoLink = findParam (pair, "StereoLink", true); stereoLink.isValid())
    {
        link.setup (7, 20, stereoLink);

        if (auto* cell = addCell (group, 0, "Stereo Link", 0, { "Stereo Link", "Link", "Link" }))
            cell->bindSwitch (stereoLink);
    }

    addCell (top, 6, "Link", 0, { "Link", "Link", "Link" });
    // The cell must already exist, as addChild finds it by index, and the group must have its id
    // from addSubset.
    top.addChild (6, group);

    top.addSectionCell (7, "Avid.Chan.Mix", " ");
    top.addSectionCell (8, "Avid.Chan.HEAT", " ");
    top.addSectionCell (9, "Avid.Chan.VI", " ");
}

void ExInputChannel::buildInputStage()
{
    // A plain section cell keeps place 1 filled, so the row has the same ten cells with or without
    // an input node.
    if (! input.isValid())
    {
        top.addSectionCell (1, "Avid.Chan.Input", " ");
        return;
    }

    inputSet.addSubset (10, 25, "Avid.Chan.Input");

    struct Row { const char* parameter; const char* cellName; int ringMode; bool isSwitch; Labels labels; };
    static const Row rows[] = {
        { "boost", "Gain Boost", 0, true, { "+10dB", "10dB", "+10dB" } },
        { "plrty", "Polarity", 0, true, { "Polarity", "Pol", "Polarity" } },
        { "G", "Gain", 1, false, { "Gain", "Gain", "Gain" } },
        { "48V", "Phantom Power", 0, true, { "Phantom Power", "Phantom", "Phtm" } },
        { "instr", "Instrument Select", 0, true, { "Instrument Select", "Inst Sel", "Inst" } },
    };

    // Counts only the parameters present, leaving no gaps: with just "G" and "48V", Gain becomes
    // cell 0 and Phantom Power cell 1.
    uint32_t cellIndex = 0;

    for (const auto& row : rows)
    {
        const auto parameter = findParam (input, row.parameter, true);

        if (! parameter.isValid())
            continue;

        auto* cell = inputSet.getOrCreateCell (cellIndex++, row.cellName, row.ringMode);

        if (cell == nullptr)
            continue;

        if (row.isSwitch)
            cell->bindSwitch (parameter);
        else
            cell->bindKnob (parameter);

        cell->setLabels (row.labels.longText, row.labels.second, row.labels.third);

        // Polarity also gets a control of its own besides its cell, bound to the same parameter.
        if (juce::String (row.parameter) == "plrty")
            phase.setup (8, 17, parameter);
    }

    addCell (top, 1, "Input", 0, { "Input", "Inpt", "Input" });
    top.addChild (1, inputSet);
}

void ExInputChannel::buildSendsAndPans()
{
    sends.addSubset (11, 26, "Avid.Chan.AuxSend");

    // Cell 0 of sends and pans carries the strip's own volume and pan, labelled as the master.
    if (const auto volume = findParam (tree, "Vol", false); volume.isValid())
        if (auto* cell = addCell (sends, 0, "Master Send", 1, { "Master", "Mastr", "Master" }))
            cell->bindKnob (volume);

    pans.addSubset (12, 27, "Avid.Chan.Pan");

    if (const auto pan = findParam (tree, "Pan", true); pan.isValid())
        if (auto* cell = addCell (pans, 0, "Master Pan", 5, { "Master", "Mastr", "Master" }))
            cell->bindKnob (pan);

    // Two counters, because a mix may lack one parameter: if the first of two mixes has no "Pan",
    // the sends take cells 1 and 2 while the second mix's pan takes cell 1. Both start at 1 even
    // when cell 0 was not made.
    uint32_t sendCell = 1, panCell = 1;

    for (const auto& mix : mixer)
    {
        // The mix with index 0 is left out, so it adds no cells beside the master ones; children
        // of other types are skipped too.
        if (! mix.hasType ("Mix") || (int) mix.getProperty ("index") == 0)
            continue;

        const auto mixName = mix.getProperty ("name").toString();
        // Spaces go before the cut, so "Cue 1 Mix" becomes "Cue1" and not "Cue ".
        const auto shortName = mixName.removeCharacters (" ").substring (0, 4);
        juce::ValueTree mixChannel;
        // Looks for this strip's counterpart inside the mix, matched by channelIndex, and receives
        // it through mixChannel.
        shared::tree::findDescendantWithProperty (mix, "Channel", "index", channelIndex, mixChannel);

        if (const auto volume = findParam (mixChannel, "Vol", true); volume.isValid())
            if (auto* cell = addCell (sends, sendCell++, mixName + " Send", 1, { mixName.toRawUTF8(), shortName.toRawUTF8(), shortName.toRawUTF8() }))
                cell->bindKnob (volume);

        if (const auto pan = findParam (mixChannel, "Pan", true); pan.isValid())
            if (auto* cell = addCell (pans, panCell++, mixName + " Pan", 5, { mixName.toRawUTF8(), shortName.toRawUTF8(), shortName.toRawUTF8() }))
                cell->bindKnob (pan);
    }

    // The parent cells follow once their sub-arrays are filled, 4 before 5 to keep the top row in
    // rising order.
    addCell (top, 4, "Sends", 0, { "Sends", "Send", "Sends" });
    top.addChild (4, sends);
    addCell (top, 5, "Pan", 0, { "Pan", "Pan", "Pan" });
    top.addChild (5, pans);
}

void ExInputChannel::onPrimitive (int eventCode, int controlId, int memberId, int primitiveIndex, uint16_t)
{
    if (eventCode != tavra::eucon::valueChangedEvent)
        return;

    switch (controlId)
    {
        // The case numbers repeat the ids given in buildSections and its helpers; changing one
        // side alone would cut the control off from its events.
        case 5:  routeFader (primitiveIndex); break;
        // Primitive 0 is the switch itself; the solo LED, primitive 1, has no value to read back.
        case 6:  if (primitiveIndex == 0) solo.readSurfaceValue(); break;
        // Each sub-array is called with its own id, so the event is resolved among its own cells.
        // If the input stage was not built, its id is still -1 and an event for 10 is ignored.
        case 10: inputSet.onPrimitive (primitiveIndex, controlId, memberId); break;
        case 11: sends.onPrimitive (primitiveIndex, controlId, memberId); break;
        case 12: pans.onPrimitive (primitiveIndex, controlId, memberId); break;
        case 13: group.onPrimitive (primitiveIndex, controlId, memberId); break;
        default: break;
    }
}
