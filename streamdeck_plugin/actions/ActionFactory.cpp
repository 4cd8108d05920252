/*
 * Turns an action id into an action object, choosing the class by the text after the prefix and
 * finding the tree nodes it works on. Toggle keys get their parameter and the reference key its
 * callback here, while the other actions bind later from their settings. The speaker group helper
 * and the profile container are made on first need and lent by reference, so they must outlive the
 * actions that use them. An unknown suffix ends in an empty pointer.
 */
#include "streamdeck_plugin/actions/ActionFactory.h"

#include "streamdeck_plugin/actions/ClearSpeakerAction.h"
#include "streamdeck_plugin/actions/InputSourceAction.h"
#include "streamdeck_plugin/actions/ParameterWrite.h"
#include "streamdeck_plugin/actions/ProfileAction.h"
#include "streamdeck_plugin/actions/SpeakerAction.h"
#include "streamdeck_plugin/actions/SpeakerGroupAction.h"
#include "streamdeck_plugin/actions/VolumeAction.h"
#include "shared/model/tree/TreeQuery.h"

ActionFactory::ActionFactory (ESDConnection& c, juce::ValueTree d, std::shared_ptr<shared::ValueModelService> s, ActionEnvironment env)
    : connection (c), device (std::move (d)), service (std::move (s)), environment (std::move (env))
{
}

ActionFactory::~ActionFactory() = default;

std::shared_ptr<ESDWidgetAction> ActionFactory::createFixed (const juce::String& actionId, const juce::String& context)
{
    auto action = std::make_shared<ESDWidgetAction> (connection, actionId, context, environment);

    // Drawn by the package alone: the host may still show "unavailable" from before the device went.
    action->resetImage();
    return action;
}

std::shared_ptr<ESDWidgetAction> ActionFactory::createToggle (const juce::String& actionId, const juce::String& context, const juce::ValueTree& param)
{
    // Checked before anything is built, so a device without the parameter gets no action at all.
    if (! param.isValid())
        return {};

    auto action = createFixed (actionId, context);
    action->key.setParameter (param, service);
    return action;
}

std::shared_ptr<ESDWidgetAction> ActionFactory::createAction (const juce::String& actionId, const juce::String& context)
{
    if (! device.isValid() || service == nullptr || ! actionId.startsWith (actionPrefix))
        return {};

    using shared::tree::findChildParameter;
    // Looking up a child of an invalid tree gives another invalid tree, so a device without State
    // or one of its branches needs no check here. The toggle, reference and input source branches
    // test the parameter they end up with.
    const auto state = device.getChildWithName ("State");
    const auto outputs = state.getChildWithName ("Outputs");
    const auto roomCorrection = state.getChildWithName ("RoomCorrection");
    const auto system = state.getChildWithName ("System");
    const auto routers = state.getChildWithName ("Routers");
    const auto masterInput = roomCorrection.getChildWithName ("MasterInput");
    const auto output0 = streamdeck::findOutput (outputs, 0);

    // Made once, whichever id comes first, and not replaced afterwards: the mute, volume, speaker
    // and group actions are handed a reference to this one object.
    if (groups == nullptr)
        groups = std::make_unique<SpeakerGroupHelper> (outputs);

    // The suffix keeps its dot. The prefix followed by "x.dim" passes the check above, but leaves
    // "x.dim", which matches no branch and yields none.
    const auto suffix = actionId.substring ((int) std::strlen (actionPrefix));

    if (suffix == ".dim")       return createToggle (actionId, context, findChildParameter (output0, "Dim"));
    if (suffix == ".mono")      return createToggle (actionId, context, findChildParameter (masterInput, "mono"));
    if (suffix == ".polarity")  return createToggle (actionId, context, findChildParameter (masterInput, "plrty"));
    if (suffix == ".bypass")    return createToggle (actionId, context, findChildParameter (roomCorrection, "byps"));

    if (suffix == ".reference")
    {
        if (! findChildParameter (system, "RefVol").isValid())
            return {};

        auto action = createFixed (actionId, context);
        // The callback holds its own handles to the trees and the service, so it does not reach
        // into the factory. Both parameters are looked up again on each press, and the press does
        // nothing if either is gone.
        action->key.setCallback ([system, output0, s = service]
        {
            auto reference = findChildParameter (system, "RefVol");
            const auto volume = findChildParameter (output0, "Vol");

            if (! reference.isValid() || ! volume.isValid() || ! volume.hasProperty ("key"))
                return;

            // The reference volume is taken in the form the volume's model allows, then copied.
            const auto model = streamdeck::getParameterModel (volume, s.get());

            if (model == nullptr)
                return;

            // The reference is constrained and stored before it is copied, so that the stored
            // reference and the volume are both in the form the volume's model gives.
            reference.setProperty ("value", model->constrain (reference["value"]), nullptr);
            streamdeck::writeParameterValue (volume, reference["value"], s.get());
        });
        return action;
    }

    if (suffix == ".input-source")
    {
        juce::ValueTree source;

        // Only the first router with this name counts: the search stops there even if it has no
        // Src, and then no action is made.
        for (const auto& router : routers)
            if (router["name"].toString() == "DSP Router")
            {
                source = findChildParameter (router, "Src");
                break;
            }

        if (! source.isValid())
            return {};

        return std::make_shared<InputSourceAction> (connection, actionId, context, environment, source, service);
    }

    if (suffix == ".profile")
    {
        // Waits for the first profile key; later profile keys share the same container.
        if (profiles == nullptr)
            profiles = std::make_unique<ProfileActionContainer> (state.getChildWithName ("Profiles"), service);

        return std::make_shared<ProfileAction> (connection, actionId, context, environment, *profiles);
    }

    if (suffix == ".mute")     return std::make_shared<MuteAction> (connection, actionId, context, environment, *groups, service);
    if (suffix == ".volume")   return std::make_shared<VolumeAction> (connection, actionId, context, environment, *groups, service);
    if (suffix == ".speaker")  return std::make_shared<SpeakerAction> (connection, actionId, context, environment, *groups, service);
    if (suffix == ".group")    return std::make_shared<SpeakerGroupAction> (connection, actionId, context, environment, *groups, service);
    if (suffix == ".clear")    return std::make_shared<ClearSpeakerAction> (connection, actionId, context, environment, outputs, service);

    return {};
}
