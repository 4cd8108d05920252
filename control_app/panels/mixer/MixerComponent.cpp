#include "control_app/panels/mixer/MixerComponent.h"

#include "shared/gui/colours/MixerColourIds.h"

MixerComponent::MixerComponent (shared::MeterClient& meterClient, CommandHost host, const char* logoSvg)
    : commandHost (std::move (host)),
      channelStrips (std::make_unique<ChannelStripContainer> (meterClient)),
      master (std::make_unique<MasterComponent> (meterClient, [this] (int mixIndex) { channelStrips->selectMix (mixIndex); })),
      monitoring (std::make_unique<MonitoringComponent> (logoSvg)),
      viewport (std::make_unique<juce::Viewport>()),
      menuBar (std::make_unique<juce::MenuBarComponent>())
{
    viewport->setTitle ("Channels");
    viewport->setFocusContainerType (FocusContainerType::focusContainer);
    addAndMakeVisible (*menuBar);

    monitoring->onChannelVisibilityChanged = [this] (int groupIndex, bool visible) { channelVisibilityChanged (groupIndex, visible); };

    viewport->setViewedComponent (channelStrips.get(), false);
    viewport->setScrollBarsShown (false, true, false, false);
    viewport->setScrollBarThickness (scrollBarThickness);

    addAndMakeVisible (*viewport);
    addAndMakeVisible (*master);
    addAndMakeVisible (*monitoring);

    if (commandHost.setCommandTarget)
        commandHost.setCommandTarget (toggleInputControlsCommand, this);
}

MixerComponent::~MixerComponent()
{
    if (commandHost.setCommandTarget)
        commandHost.setCommandTarget (toggleInputControlsCommand, nullptr);

    menuBar.reset();
    viewport.reset();
    monitoring.reset();
    master.reset();
    channelStrips.reset();
}

void MixerComponent::setMixer (const juce::ValueTree& mixer, const juce::ValueTree& inputs, shared::ValueModelServicePtr service)
{
    channelStrips->setMixer (mixer, inputs, service);
    master->setMixer (mixer, std::move (service));
    resized();

    // Menus and key mappings follow the command's new state.
    if (commandHost.manager != nullptr)
        commandHost.manager->commandStatusChanged();
}

void MixerComponent::setMasterInput (const juce::ValueTree& masterInput, shared::ValueModelServicePtr service)
{
    monitoring->setMasterInput (masterInput, std::move (service));
}

void MixerComponent::setOutputs (const juce::ValueTree& outputs, shared::ValueModelServicePtr service)
{
    monitoring->setOutputs (outputs, std::move (service));
}

void MixerComponent::channelVisibilityChanged (int groupIndex, bool visible)
{
    const auto viewportWidth = viewport->getWidth();
    const auto formerWidth = channelStrips->getWidth();

    channelStrips->setSlotsVisible (groupIndex, visible);

    // While the strips scroll and still will, the window keeps its width: only its maximum changes. A
    // window too narrow to show any strip widens, or the user would see nothing come or go.
    const auto animate = formerWidth <= viewportWidth || viewportWidth > channelStrips->getRequiredWidth() || viewportWidth == 0;
    resized();

    if (onRequiredWidthChanged)
        onRequiredWidthChanged (getRequiredWidth(), animate);
}

int MixerComponent::getRequiredWidth() const
{
    return juce::jmax (0, channelStrips->getRequiredWidth()) + sectionsWidth;
}

int MixerComponent::getWidthOfWholeSlotsWithin (int available) const
{
    const auto slots = juce::jmax (0, available - sectionsWidth) / ChannelStripContainer::slotWidth;
    return juce::jmin (getRequiredWidth(), sectionsWidth + slots * ChannelStripContainer::slotWidth);
}

juce::ApplicationCommandTarget* MixerComponent::getNextCommandTarget()
{
    return findFirstTargetParentComponent();
}

void MixerComponent::getAllCommands (juce::Array<juce::CommandID>& commands)
{
    commands.add (toggleInputControlsCommand);
}

void MixerComponent::getCommandInfo (juce::CommandID commandId, juce::ApplicationCommandInfo& result)
{
    if (commandId != toggleInputControlsCommand)
        return;

    result.setInfo (TRANS ("Show/Hide channel input controls"), TRANS ("Show/Hide channel input controls."), "Gui", 0);
    result.setActive (true);
    result.addDefaultKeypress ('5', juce::ModifierKeys::ctrlModifier);
}

bool MixerComponent::perform (const InvocationInfo& info)
{
    if (info.commandID != toggleInputControlsCommand)
        return false;

    channelStrips->toggleInputControls();
    return true;
}

void MixerComponent::paint (juce::Graphics& g)
{
    g.fillAll (findColour (shared::ui::mixerBackgroundColourId));
}

void MixerComponent::resized()
{
    auto area = getLocalBounds();
    menuBar->setBounds (area.removeFromTop (juce::jmin (menuBarHeight, area.getHeight())));
    monitoring->setBounds (area.removeFromRight (juce::jmin (sectionWidth, area.getWidth())));

    // The strips show whole slots, so that no slot is cut at the edge through the middle of its controls
    // (its MONO button spans both strips). The master section keeps the width its content is laid out for:
    // what is left between them is less than a slot (the window opens without it). With room for less than
    // one slot, or no slots at all, the strips take all there is.
    const auto forStrips = juce::jmax (0, area.getWidth() - sectionWidth);
    const auto required = channelStrips->getRequiredWidth();
    const auto slotsWidth = forStrips >= ChannelStripContainer::slotWidth && required > 0
                                ? juce::jmin (forStrips / ChannelStripContainer::slotWidth * ChannelStripContainer::slotWidth, required)
                                : forStrips;
    viewport->setBounds (area.removeFromLeft (slotsWidth));
    master->setBounds (area.removeFromRight (juce::jmin (sectionWidth, area.getWidth())));

    // The strips keep their scroll position; only their size follows.
    channelStrips->setSize (juce::jmax (0, channelStrips->getRequiredWidth()), viewport->getHeight());
}
