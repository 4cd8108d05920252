/*
 * Sets up one output's volume control as either a key or a dial, decided by the "step" setting. A
 * step other than 0 gives the key a callback that adds a fixed amount to "Vol"; step 0 binds the
 * dial to "Vol" and its press to "Mute". Outputs or parameters that are not found are passed over.
 */
#include "streamdeck_plugin/actions/VolumeAction.h"

#include "streamdeck_plugin/actions/ParameterWrite.h"
#include "shared/model/tree/TreeQuery.h"

VolumeAction::VolumeAction (ESDConnection& connection, juce::String actionId, juce::String context, const ActionEnvironment& environment,
                            const SpeakerGroupHelper& g, std::shared_ptr<shared::ValueModelService> s)
    : MuteAction (connection, std::move (actionId), std::move (context), environment, g, std::move (s))
{
    key.setRepeat (true);
}

void VolumeAction::applySettings (const juce::var& newSettings)
{
    const auto item = readNumber (newSettings, "item");

    if (! item)
        return;

    // Items count from 1, so item 0 or less names no output. A missing step is taken as 0 and
    // selects the dial.
    if (*item - 1 >= 0)
        setParam (readNumber (newSettings, "step").value_or (0), *item - 1);
}

void VolumeAction::setParam (int stepSetting, int outputIndex)
{
    const auto output = streamdeck::findOutput (groups.getOutputs(), outputIndex);

    if (! output.isValid())
        return;

    const auto headphone = (int) output["outputType"] == 1;
    const auto name = output["name"].toString();
    const auto volume = shared::tree::findChildParameter (output, "Vol");

    if (volume.isValid())
    {
        if (stepSetting != 0)
        {
            const auto icon = juce::String (headphone ? "hp_" : "") + (stepSetting == 1 ? "volume_up" : "volume_down");
            drawKeyImages ([&] (int) { return loadIcon ("/imgs/key_icons/" + icon); }, name, {}, false);

            // The interval comes from the model; without one there is no amount to step by, and
            // the callback is not set.
            if (const auto model = streamdeck::getParameterModel (volume, service.get()))
            {
                // A setting of -1 with an interval of 0.5 gives a step of -0.5.
                step = (float) stepSetting * (float) (double) model->getInterval();
                // The captured tree is a counted reference to the same node, so it remains usable
                // after setParam returns. The value is read afresh on each call, which takes in
                // changes made elsewhere between repeats.
                key.setCallback ([this, volume]
                {
                    // A missing value would read as 0 and the step would be counted from there.
                    if (volume.hasProperty ("value"))
                        streamdeck::writeParameterValue (volume, (double) volume["value"] + step, service.get());
                });
            }
        }
        else
        {
            setKeyImage (streamdeck::toSvgDataUrl (R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 144 144"></svg>)"));
            dial.setParameter (volume, service, name + " VOLUME");
        }
    }

    // Only a dial (step 0) is pressed to mute and has a screen for feedback; a keypad key has neither.
    const auto mute = shared::tree::findChildParameter (output, "Mute");

    if (mute.isValid() && stepSetting == 0)
    {
        dialPress.setMutedImage (headphone ? "imgs/dial/hp_mute.svg" : "imgs/dial/mute.svg");
        dialPress.setParameter (mute, service);
    }
}
