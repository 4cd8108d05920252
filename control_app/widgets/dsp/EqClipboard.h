#pragma once

#include <juce_data_structures/juce_data_structures.h>

class DspParameterModel;
class OutputParameterModel;

/** A snapshot of one room-correction channel and one output, to paste their trim, delay, crossover and EQ
    onto other outputs (the speaker set-up's EQ panel, the speaker groups).

        clipboard.copyChannel (channelNode);
        clipboard.copyOutput (outputNode);
        ...
        undoManager->beginNewTransaction();
        clipboard.paste (EqClipboard::PasteType::all, { &outputModel, &channelModel, EqClipboard::bandLevels });

    A channel copied in coefficient mode (or one without "coefMd") carries no bands, so an EQ paste from it
    changes nothing. The snapshot does not follow the device. Message thread only.
*/
class EqClipboard
{
public:
    /** What a paste writes; the numbers are the menu item ids of the paste menus. */
    enum class PasteType : int
    {
        all       = 1, // everything below
        eq        = 2, // the bands' parameters, only outside coefficient mode
        trim      = 3, // the output's "Trim"
        delay     = 4, // the output's "Dly" and "DlyOn"
        crossover = 5  // the channel's "X" and "XOn"
    };

    /** The text of the type's menu item: "ALL", "EQ", "TRIM", "DELAY", "CROSSOVER"; empty for other ids. */
    static juce::String getPasteTypeText (int pasteType);

    /** Where a paste writes, through the models' value models and undo history; either model may be null. */
    struct PasteTarget
    {
        OutputParameterModel* output = nullptr;
        DspParameterModel* channel = nullptr;
        juce::StringArray bandParameters;   // the names written of each band, in order
        bool eqControlsAvailable = true;    // false leaves the bands alone as coefficient mode does
    };

    // The band parameters an EQ paste writes: all of them, or the levels only (keeping the band types).
    static const juce::StringArray allBandParameters;
    static const juce::StringArray bandLevels;

    EqClipboard();

    /** Replaces the channel snapshot with a deep copy of the channel, without its bands in coefficient mode. */
    void copyChannel (const juce::ValueTree& channel);

    /** Replaces the output snapshot with a deep copy of the output. */
    void copyOutput (const juce::ValueTree& output);

    /** The last "param" of that name in the channel snapshot (bands included), or an invalid tree. */
    juce::ValueTree getChannelParameter (const juce::String& name) const;

    /** The last "param" of that name in the output snapshot, or an invalid tree. */
    juce::ValueTree getOutputParameter (const juce::String& name) const;

    /** The parameter of the snapshot's band with that "index", or an invalid tree. */
    juce::ValueTree getBandParameter (int bandIndex, const juce::String& name) const;

    /** Writes the snapshot's values of the type's parameters (a type outside 1..5 writes nothing), each
        only where the snapshot has it and the target's model holds it: the output's trim, then delay and
        delay switch, the channel's crossover and its switch, then each band's parameters from the
        snapshot's band of the same index, unless the channel is in coefficient mode. The caller begins
        the undo transaction.
    */
    void paste (int pasteType, const PasteTarget& target) const;

private:
    juce::ValueTree channelCopy, outputCopy;

    JUCE_DECLARE_NON_COPYABLE (EqClipboard)
};
