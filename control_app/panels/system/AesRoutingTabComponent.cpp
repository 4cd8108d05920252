/*
 * Lays routing boxes over a speaker layout and keeps them in step with the source parameters of a
 * router tree. A box's index in boxes doubles as the output position: it is the number written to
 * a channel's source and the one asked of the layout. Choices flow from comboBoxChanged through
 * writeSource into the tree, and tree changes flow back through the property listeners into
 * showSource. Code sets the boxes without notification, so a refresh cannot start another write.
 */
#include "control_app/panels/system/AesRoutingTabComponent.h"

#include "control_app/widgets/ConstrainedWrite.h"
#include "control_app/widgets/ParameterNames.h"
#include "shared/gui/ComponentProperties.h"
#include "shared/gui/colours/GeneralColourIds.h"
#include "shared/model/tree/TreeIds.h"
#include "shared/model/tree/TreeQuery.h"

namespace
{
    namespace ids = shared::treeIds;

    juce::ValueTree sourceOf (const juce::ValueTree& channel)
    {
        return shared::tree::findParameter (channel, parameterNames::source, shared::tree::Match::last);
    }
}

AesRoutingTabComponent::AesRoutingTabComponent (const AesOutputView::Factory& makeOutputView)
{
    setName ("Aes Tab");
    setTitle ("AES ROUTING");
    setFocusContainerType (FocusContainerType::focusContainer);
    setWantsKeyboardFocus (true);

    title.setName ("Aes");
    title.setText ("AES ROUTING", juce::dontSendNotification);
    shared::ui::setStyle (title, shared::ui::LabelStyle::largeHeading);
    title.setAccessible (false);
    addAndMakeVisible (title);

    if (makeOutputView != nullptr)
        outputView = makeOutputView();

    if (outputView.component != nullptr)
    {
        outputView.component->setAccessible (false);
        addAndMakeVisible (*outputView.component);
        // The title was added first, so without this the layout would lie over it.
        outputView.component->toBack();
    }
}

AesRoutingTabComponent::~AesRoutingTabComponent()
{
    // The callbacks capture this and write to the boxes, so they go while the boxes still exist.
    sourceListeners.clear();
}

void AesRoutingTabComponent::setDevice (const juce::ValueTree& outputs, const juce::ValueTree& aesRouter,
                                        shared::ValueModelServicePtr newService)
{
    service = std::move (newService);

    if (outputView.component != nullptr)
    {
        if (outputView.setOutputs != nullptr)
            outputView.setOutputs (outputs, service);

        outputView.component->toBack();
    }

    router = aesRouter;
    sourceListeners.clear();
    boxes.clear();

    for (const auto& output : outputs)
    {
        // Skipping the master makes positions run over the other outputs: tree indices 0, 1, 2
        // give box 0 for output 1 and box 1 for output 2.
        if ((int) output[ids::index] == 0)
            continue;

        auto box = std::make_unique<juce::ComboBox>();
        box->setTitle (output[ids::name].toString());
        box->addItem ("None", noneId);

        for (int channel = 0; channel < numChannels; ++channel)
            box->addItem ("AES " + juce::String (channel + 1), idForChannel (channel));

        box->addListener (this);
        shared::ui::setStyle (*box, shared::ui::ComboBoxStyle::filled);
        box->setTextWhenNothingSelected ("None");
        addAndMakeVisible (*box);
        boxes.push_back (std::move (box));
    }

    // The listeners come after the boxes because showSource fills them. Each keeps its own channel
    // handle, which refers to the same shared tree node.
    for (const auto& channel : router)
        if (const auto source = sourceOf (channel); source.isValid())
            sourceListeners.push_back (std::make_unique<shared::PropertyListener> (
                source, ids::value, [this, channel] (const juce::var& position) { showSource (channel, position); }, true));

    resized();
}

void AesRoutingTabComponent::showSource (const juce::ValueTree& channel, const juce::var& position)
{
    // Index 3 gives id 5, shown as AES 4. The old box is cleared first because the tree tells only
    // where the channel is now, not where it was.
    const auto id = idForChannel ((int) channel[ids::index]);

    for (auto& box : boxes)
        if (box->getSelectedId() == id)
            box->setSelectedId (0, juce::dontSendNotification);

    if (position.isVoid())
        return;

    // Position -1 means no output; it and positions past the last box leave the channel unshown.
    if (const auto p = (int) position; p >= 0 && p < (int) boxes.size())
        boxes[(size_t) p]->setSelectedId (id, juce::dontSendNotification);
}

void AesRoutingTabComponent::showAllSources()
{
    for (const auto& channel : router)
        if (const auto source = sourceOf (channel); source.isValid())
            showSource (channel, source[ids::value]);
}

void AesRoutingTabComponent::comboBoxChanged (juce::ComboBox* changed)
{
    const auto found = std::find_if (boxes.begin(), boxes.end(), [changed] (const auto& box) { return box.get() == changed; });

    if (! router.isValid() || found == boxes.end())
        return;

    // Picking AES 3 in the second box gives id 4, so channel 2 and position 1. None has id 1 and
    // gives -1, which only frees the output.
    const auto position = (int) std::distance (boxes.begin(), found);
    const auto channel = changed->getSelectedId() - 2;

    // A channel whose model would turn the position into another output's routes nothing rather than
    // feeding the wrong speaker; the box then goes back to what the tree holds.
    if (channel < 0 || canRoute (router.getChild (channel), position))
    {
        // Free the output first, so that no two channels ever feed it.
        for (const auto& other : router)
            if (const auto source = sourceOf (other); source.isValid() && (int) source[ids::value] == position)
                writeSource (other, -1);

        if (channel >= 0)
            writeSource (router.getChild (channel), position);
    }

    showAllSources();
}

shared::ValueModelPtr AesRoutingTabComponent::modelOf (const juce::ValueTree& source) const
{
    if (service == nullptr || ! source.hasProperty (ids::key))
        return {};

    return service->getValueModel ((int) source[ids::key]);
}

bool AesRoutingTabComponent::canRoute (const juce::ValueTree& channel, int position) const
{
    const auto source = sourceOf (channel);
    const auto constrained = constrainEdit (modelOf (source), position);
    // Passes only a position the model leaves as it is: with a model limited to 0 to 7, 9 would
    // become 7 and be refused.
    return source.isValid() && constrained.has_value() && (int) *constrained == position;
}

void AesRoutingTabComponent::writeSource (const juce::ValueTree& channel, int position)
{
    if (! canRoute (channel, position))
        return;

    auto source = sourceOf (channel);
    writeConstrained (source, modelOf (source), position, nullptr);
}

void AesRoutingTabComponent::paint (juce::Graphics& g)
{
    g.fillAll (findColour (shared::ui::panelBackgroundColourId));
}

void AesRoutingTabComponent::resized()
{
    // The layout fills the tab, so the button bounds below can be used unconverted in the tab's
    // coordinates.
    if (outputView.component != nullptr)
        outputView.component->setBounds (getLocalBounds());

    title.setBounds (50, 50, juce::jmax (0, getWidth() - 100), juce::jmin (juce::jmax (0, getHeight() - 100), 100));

    for (size_t i = 0; i < boxes.size(); ++i)
    {
        auto& box = *boxes[i];
        juce::Rectangle<int> b;
        int column = 0;

        if (outputView.getButtonBounds == nullptr || ! outputView.getButtonBounds ((int) i, b, column))
        {
            box.setBounds ({});
            box.setVisible (false);
            continue;
        }

        // For a button at y 100 and 60 high this gives 100 + 24 - 12 = 112.
        const auto besideY = b.getY() + juce::jmax (0, b.getHeight() - 12) / 2 - 12;

        // Boxes go to the right of columns 0 and 1, centred under column 2 and to the left of
        // higher columns.
        if (column <= 1)
            box.setBounds (b.getRight(), besideY, boxWidth, boxHeight);
        else if (column == 2)
            box.setBounds (b.getX() + b.getWidth() / 2 - boxWidth / 2, b.getBottom() + 3, boxWidth, boxHeight);
        else
            box.setBounds (b.getX() - boxWidth, besideY, boxWidth, boxHeight);

        box.setVisible (true);
    }
}
