/*
 * Keeps detached copies of a channel and an output and writes chosen values from them through the
 * target's parameter models. copyChannel() and copyOutput() replace their snapshots independently
 * of each other. paste() takes trim and delay from the output copy, crossover and EQ from the
 * channel copy, and passes each value to setParameterValue(), which constrains it and ignores
 * names the target has not bound.
 */
#include "control_app/widgets/dsp/EqClipboard.h"

#include "control_app/widgets/dsp/DspParameterModel.h"
#include "control_app/widgets/ParameterNames.h"
#include "control_app/widgets/dsp/OutputParameterModel.h"
#include "shared/model/tree/TreeIds.h"
#include "shared/model/tree/TreeQuery.h"

namespace ids = shared::treeIds;

namespace
{
    juce::ValueTree findLast (const juce::ValueTree& node, const juce::String& name)
    {
        return shared::tree::findParameter (node, name, shared::tree::Match::last);
    }

    // For id 1 this is true for each part, for 3 only for trim, and for 6 for none, which is how
    // paste() comes to write nothing for an unknown id.
    bool includes (int pasteType, EqClipboard::PasteType part)
    {
        return pasteType == static_cast<int> (EqClipboard::PasteType::all) || pasteType == static_cast<int> (part);
    }

    // An invalid source node means the snapshot lacks the parameter; skipping it keeps the
    // target's value, where a write would pass on a void.
    void pasteValue (BaseDspParameterModel* model, const juce::ValueTree& from, const juce::String& name)
    {
        if (model != nullptr && from.isValid())
            model->setParameterValue (name, from[ids::value]);
    }
}

const juce::StringArray EqClipboard::allBandParameters { parameterNames::bandType, parameterNames::gain,
                                                          parameterNames::frequency, parameterNames::quality };
const juce::StringArray EqClipboard::bandLevels { parameterNames::gain, parameterNames::frequency, parameterNames::quality };

juce::String EqClipboard::getPasteTypeText (int pasteType)
{
    // Any int may be cast here because the enum has a fixed underlying type; a value that matches
    // no case leaves the switch for the empty text.
    switch (static_cast<PasteType> (pasteType))
    {
        case PasteType::all:       return "ALL";
        case PasteType::eq:        return "EQ";
        case PasteType::trim:      return "TRIM";
        case PasteType::delay:     return "DELAY";
        case PasteType::crossover: return "CROSSOVER";
    }

    return {};
}

// Both trees need a type from the start: copyPropertiesAndChildrenFrom() fills an existing tree
// and does not change its type, and an invalid tree could not take a copy.
EqClipboard::EqClipboard()
    : channelCopy (ids::RoomCorrection),
      outputCopy (ids::Outputs)
{
}

void EqClipboard::copyChannel (const juce::ValueTree& channel)
{
    const auto coefficientMode = findLast (channel, parameterNames::coefficientMode);
    const auto inCoefficientMode = ! coefficientMode.isValid() || static_cast<bool> (coefficientMode[ids::value]);

    // The bands are removed from the copy only, the source channel keeps them. The loop runs from
    // the last child to the first so that a removal does not shift children still to be visited.
    channelCopy.copyPropertiesAndChildrenFrom (channel, nullptr);

    // Calibrated coefficients are not band settings: nothing of them may be pasted as EQ.
    if (inCoefficientMode)
        for (int i = channelCopy.getNumChildren(); --i >= 0;)
            if (channelCopy.getChild (i).hasType (ids::Band))
                channelCopy.removeChild (i, nullptr);
}

void EqClipboard::copyOutput (const juce::ValueTree& output)
{
    outputCopy.copyPropertiesAndChildrenFrom (output, nullptr);
}

juce::ValueTree EqClipboard::getChannelParameter (const juce::String& name) const
{
    return findLast (channelCopy, name);
}

juce::ValueTree EqClipboard::getOutputParameter (const juce::String& name) const
{
    return findLast (outputCopy, name);
}

juce::ValueTree EqClipboard::getBandParameter (int bandIndex, const juce::String& name) const
{
    // Bands are matched by "index", not by position: with bands 0, 1 and 3 in the snapshot, a
    // target's band 3 reads the third child and its band 2 is left as it is.
    const auto band = channelCopy.getChildWithProperty (ids::index, bandIndex);
    return band.isValid() ? findLast (band, name) : juce::ValueTree();
}

void EqClipboard::paste (int pasteType, const PasteTarget& target) const
{
    if (includes (pasteType, PasteType::trim))
        pasteValue (target.output, getOutputParameter (parameterNames::trim), parameterNames::trim);

    if (includes (pasteType, PasteType::delay))
        for (const auto& name : { parameterNames::delay, parameterNames::delayOn })
            pasteValue (target.output, getOutputParameter (name), name);

    // The output's part is done by now, so a target without a channel still receives trim and
    // delay.
    if (target.channel == nullptr)
        return;

    if (includes (pasteType, PasteType::crossover))
        for (const auto& name : { parameterNames::crossover, parameterNames::crossoverOn })
            pasteValue (target.channel, getChannelParameter (name), name);

    // This asks for the target's mode; the source's was dealt with in copyChannel(). Either of
    // them in coefficient mode leaves the target's bands unchanged.
    if (! includes (pasteType, PasteType::eq) || target.channel->isCoefficientMode() || ! target.eqControlsAvailable)
        return;

    for (int i = 0; i < target.channel->getNumBands(); ++i)
    {
        auto* band = target.channel->getBand (i);

        for (const auto& name : target.bandParameters)
            pasteValue (band, getBandParameter (band->getIndex(), name), name);
    }
}
