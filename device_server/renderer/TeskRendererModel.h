#pragma once

#include "device_server/renderer/RendererBase.h"
#include "shared/network/dispatch/MessageThreadTimer.h"
#include "shared/model/values/ParameterModel.h"
#include "shared/model/values/ValueModelService.h"
#include "device_server/usb/uac/UacAudioUnitBase.h"
#include "device_server/usb/uac/UacStateSynchroniser.h"

#include <memory>
#include <optional>

/** The main product's "Renderers" node {key 0, name "Renderers"} under the device's "State", bound to
    the renderers of the RendererDictionary:

    - "ActRndr": the renderer the device's monitor controller follows (lookup, value model 2);
    - "Trgt": "NONE", the renderer's targets, "MANUAL ADDRESS" (lookup, value model 3), while the
      renderer uses targets; choosing one connects to it;
    - "CustTrgt": a typed address (text of at most 31 characters), from the choice of "MANUAL ADDRESS"
      until another target is chosen; typing connects to it;
    - "MonFrmt": the active layout (lookup, value model 4: the device's names, and "NONE" at -1) while
      the renderer reports layouts, so its presence means connected.

    The layouts are mirrored into the system extension unit: control 10 (1 while the names are being
    replaced, 0 once they stand), control 12 channel i (layout i's name and a zero byte) and control 11
    (the active layout's position), which the device also reports when changed on its front panel.
    Only the device's eight channels are offered, each name cut to the device's 32-byte field, so a
    renderer's list can reach nothing else of the device.

    Layout changes go both ways: a client's "MonFrmt" or the device's control 11 asks the renderer,
    whose confirmation sets "MonFrmt" and control 11. Both always show what the renderer holds: a request
    the renderer has not confirmed within the confirmation wait goes back, and an active layout beyond
    the device's names shows as none (-1). While a request waits, the renderer's answers to earlier ones
    change neither: the latest choice stands until it is confirmed or its wait ends. Message thread only.
*/
class TeskRendererModel : public RendererBase::Listener,
                          private maronel::network::MessageThreadTimer
{
public:
    static constexpr int rendererValueModelId = 2;
    static constexpr int targetValueModelId = 3;
    static constexpr int formatValueModelId = 4;

    static constexpr std::uint8_t updateFlagSelector = 10;
    static constexpr std::uint8_t activeLayoutSelector = 11;
    static constexpr std::uint8_t layoutNameSelector = 12;

    /** The layout names the device holds. */
    static constexpr int deviceLayoutChannels = 8;

    static constexpr const char* noTarget = "NONE";
    static constexpr const char* manualAddress = "MANUAL ADDRESS";

    /** "MonFrmt" and control 11 when the renderer's active layout is none the device shows. */
    static constexpr int noLayout = -1;
    static constexpr const char* noLayoutName = "NONE";

    /** How long a layout asked of the renderer waits for its confirmation before the tree and the
        device go back to what the renderer holds.
    */
    static constexpr int defaultConfirmationWaitMs = 1000;

    /** Either pointer may be null: without the unit nothing is written, without the synchroniser no
        change of the device is heard.
    */
    TeskRendererModel (UacLib::UacAudioUnitBase* systemUnit, juce::ValueTree& state,
                       shared::ValueModelService& service, UacLib::UacStateSynchroniser* synchroniser,
                       int confirmationWaitMs = defaultConfirmationWaitMs);
    ~TeskRendererModel() override;

    juce::ValueTree getNode() const noexcept        { return node; }

    /** The renderer "ActRndr" chose, or null. */
    RendererBase* getRenderer() const noexcept      { return renderer; }

    void targetFound (const juce::String& target) override;
    void targetLost (const juce::String& target) override;
    void availableLayoutsChanged (juce::StringArray layouts) override;
    void activeLayoutChanged (const juce::String& layout) override;
    void connectFailed (const juce::String& target) override;

private:
    void selectRenderer (int index);
    void refreshTargets();
    void refreshFormat();
    void onTargetChanged (int index);
    void initialiseExtensionUnit();
    void showActiveLayout();
    void askRenderer (int index);
    void timerCallback() override;
    void handleDeviceChange (UacLib::UacUnitControlId id);
    void removeParameter (const juce::String& name, bool withValueModel);
    shared::ValueModelPtr addLookup (int vmId, const juce::StringArray& entries, bool withNone = false);
    void connectTo (const juce::String& target);

    UacLib::UacAudioUnitBase* unit;
    shared::ValueModelService& service;
    const int confirmationWaitMs;
    juce::ValueTree node;
    RendererBase* renderer = nullptr;

    juce::StringArray rendererNames, targetEntries;
    int formatEntries = 0;

    /** Control 11 as this model last wrote or heard it. */
    std::optional<std::int32_t> deviceIndex;

    /** The layout last asked of the renderer, until it is shown. */
    std::optional<int> requestedIndex;
    shared::ValueModelPtr rendererValueModel, targetValueModel, formatValueModel;
    std::unique_ptr<shared::ParameterModel<int>> rendererChoice, target, format;
    std::unique_ptr<shared::ParameterModel<juce::String>> customTarget;

    /** The synchroniser keeps its handler; this tells it the model is gone. */
    std::shared_ptr<TeskRendererModel*> self;

    JUCE_DECLARE_NON_COPYABLE (TeskRendererModel)
};
