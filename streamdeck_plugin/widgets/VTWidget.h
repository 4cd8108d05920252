#pragma once

#include "streamdeck_plugin/widgets/ESDWidget.h"
#include "streamdeck_plugin/host/ESDAction.h"

#include "shared/model/devices/PropertyListener.h"
#include "shared/model/values/ValueModelService.h"

#include <optional>

/** A widget that shows one parameter node of the mirrored device tree and writes its "value" through
    the parameter's value model; host operations go to the owning action's context.

    A user's move (a turn, a press) is the widget's own from the host event until its write has run: a
    value the tree takes meanwhile (the mirror applying the server's block, which answers an earlier
    write) is older than the move and is not shown, and the write that follows replaces it.
*/
class VTWidget : public ESDWidget
{
public:
    explicit VTWidget (ESDAction& owner);

    /** Becoming unavailable sends state 0; becoming available shows the current value again. */
    void setAvailable (bool shouldBeAvailable);

    /** Installs a write that is not a plain parameter write, and makes the widget available. */
    void setCallback (std::function<void()> callback);

    /** Installs the write without changing availability (for actions bound later by their settings). */
    void setWriter (std::function<void()> writer)   { setter = std::move (writer); }

    virtual void setParameter (juce::ValueTree param, std::shared_ptr<shared::ValueModelService> service) = 0;

    ESDAction& getAction() const noexcept   { return action; }

    void handleAsyncUpdate() override;

protected:
    void showUnavailable() override;

    /** Stores a user's move and writes it from the asynchronous update (see above). */
    void takeUserMove (const juce::var& newValue);

    /** Whether a value the tree takes is the server's answer to one of the widget's earlier writes,
        which a later write has overtaken: such a value is not shown. None is, by default.
    */
    virtual bool isOvertakenEcho (const juce::var&)    { return false; }

    /** Follows the param's "value" with forceUpdate, called at once with the current value; writes
        made through writeParameter are not reported back when ignoreOwnWrites.
    */
    void listenTo (juce::ValueTree param, bool ignoreOwnWrites);

    /** Sets the param's "value" to the model's constrained form of the current value (no undo); returns
        what it set, or nothing.
    */
    std::optional<juce::var> writeParameter (juce::ValueTree param);

    /** The node listenTo follows. */
    const juce::ValueTree& getFollowed() const noexcept   { return followed; }

    ESDAction& action;
    std::unique_ptr<shared::PropertyListener> listener;
    shared::ValueModelPtr model;

private:
    juce::ValueTree followed;
    bool ignoringOwnWrites = false;
    bool writing = false;
    bool movePending = false, treeMovedMeanwhile = false;
};
