#pragma once

#include "streamdeck_plugin/actions/ConfigurableAction.h"

#include "shared/model/values/LookupTableValueModel.h"

/** Chooses the input source: "action" "set" with "item" (the table position + 1) selects one source and
    lights while it is active; "action" "step" with a signed "step" walks through the table, wrapping.
*/
class InputSourceAction : public ConfigurableAction
{
public:
    InputSourceAction (ESDConnection& connection, juce::String actionId, juce::String context, const ActionEnvironment& environment,
                       juce::ValueTree source, std::shared_ptr<shared::ValueModelService> service);

    void propertyInspectorMessage (const juce::var& payload) override;

    int getItemIndex() const noexcept  { return itemIndex; }

protected:
    void applySettings (const juce::var& settings) override;

private:
    bool hasTables() const;
    void setParam (int index);
    void drawKey();
    void writeSource (int index);

    int itemIndex = -1;
    std::map<juce::String, std::vector<juce::String>> picturesByLabel;
    juce::ValueTree source;
    std::unique_ptr<shared::PropertyListener> sourceListener;
    std::shared_ptr<shared::LookupTableValueModel> sourceModel;
    std::shared_ptr<shared::ValueModelService> service;
};
