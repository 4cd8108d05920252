#pragma once

#include "streamdeck_plugin/widgets/ESDWidget.h"
#include "streamdeck_plugin/host/ESDAction.h"

#include "shared/model/devices/PropertyListener.h"
#include "shared/model/values/ValueModelService.h"

/** A widget that shows one parameter node of the mirrored device tree and writes its "value" through
    the parameter's value model; host operations go to the owning action's context.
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

protected:
    void showUnavailable() override;

    /** Follows the param's "value" with forceUpdate, called at once with the current value; writes
        made through writeParameter are not reported back when ignoreOwnWrites.
    */
    void listenTo (juce::ValueTree param, bool ignoreOwnWrites);

    /** Sets the param's "value" to the model's constrained form of the current value (no undo). */
    void writeParameter (juce::ValueTree param);

    ESDAction& action;
    std::unique_ptr<shared::PropertyListener> listener;
    shared::ValueModelPtr model;

private:
    bool ignoringOwnWrites = false;
    bool writing = false;
};
