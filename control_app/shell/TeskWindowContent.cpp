/*
 * Lays out and paints a header band above a window's content: a small logo in the centre, a
 * wordmark on the left and the window's name on the right. Every resize recomputes the header
 * area, which paint then fills, and decides whether there is room for more than the small logo.
 * The logos have no colour setting of their own, so the colour they are drawn in now is remembered
 * and replaced whenever the label text colour changes.
 */
#include "control_app/shell/TeskWindowContent.h"

#include "control_app/shell/ProductArtwork.h"
#include "shared/gui/colours/GeneralColourIds.h"


namespace
{
    // An SVG that cannot be parsed gives an empty drawable, so the logo pointers are not null and
    // the accessors can dereference them.
    std::unique_ptr<juce::Drawable> makeLogo (const char* svg)
    {
        auto drawable = ProductArtwork::createDrawable (svg);
        jassert (drawable != nullptr);
        return drawable != nullptr ? std::move (drawable) : std::make_unique<juce::DrawableComposite>();
    }
}

// logoColour has to start as the colour in the artwork, because recolourLogos searches the
// drawings for exactly that colour.
TeskWindowContent::TeskWindowContent (const juce::String& headerText, std::unique_ptr<juce::Component> contentToShow)
    : logoColour (juce::Colour (ProductArtwork::drawnColour)),
      smallLogo (makeLogo (ProductArtwork::smallLogo)),
      wordmark (makeLogo (ProductArtwork::wordmark)),
      content (std::move (contentToShow))
{
    setName ("TeskWindowContent");

    headerLabel.setName ("WindowHeaderLabel");
    headerLabel.setText (headerText, juce::dontSendNotification);
    // The window's title already says it to assistive technology.
    headerLabel.setAccessible (false);
    headerLabel.setFont (juce::Font (19.0f).withTypefaceStyle ("SemiBold").withExtraKerningFactor (0.1f));
    headerLabel.setJustificationType (juce::Justification::centredRight);

    recolourLogos();

    addAndMakeVisible (*smallLogo);
    addAndMakeVisible (*wordmark);
    addAndMakeVisible (headerLabel);

    if (content != nullptr)
        addAndMakeVisible (*content);
}

TeskWindowContent::~TeskWindowContent() = default;

juce::Label& TeskWindowContent::getHeaderLabel() noexcept { return headerLabel; }
juce::Drawable& TeskWindowContent::getSmallLogo() noexcept { return *smallLogo; }
juce::Drawable& TeskWindowContent::getWordmark() noexcept { return *wordmark; }
juce::Component* TeskWindowContent::getContent() const noexcept { return content.get(); }
juce::Colour TeskWindowContent::getLogoColour() const noexcept { return logoColour; }

void TeskWindowContent::resized()
{
    auto area = getLocalBounds();
    const auto width = area.getWidth();
    // A window lower than the header gives it all its height: at 50 pixels the header takes 50 and
    // nothing is left for the content.
    headerArea = area.removeFromTop (juce::jmin (area.getHeight(), headerHeight));

    const auto showFullHeader = width >= fullHeaderWidth;
    headerLabel.setVisible (showFullHeader);
    wordmark->setVisible (showFullHeader);

    // At a width of 1000 and the full header height, the box starts at x = (1000 - 134) / 2 = 433
    // and y = (84 - 18) / 2 = 33.
    const juce::Rectangle<int> smallLogoBox { headerArea.getX() + (width - 134) / 2,
                                              headerArea.getY() + (headerArea.getHeight() - 18) / 2, 134, 18 };
    smallLogo->setTransformToFit (smallLogoBox.toFloat(), juce::RectanglePlacement::centred);

    const juce::Rectangle<int> wordmarkBox { headerArea.getX() + 46,
                                             headerArea.getY() + (headerArea.getHeight() - 30) / 2, 180, 30 };
    wordmark->setTransformToFit (wordmarkBox.toFloat(), juce::RectanglePlacement::xLeft | juce::RectanglePlacement::yMid);

    const auto labelLeft = smallLogoBox.getRight();
    // At a width of 1000 the label runs from 567 to 961, so it is 394 wide. In a very narrow
    // window the difference turns negative and becomes 0.
    headerLabel.setBounds (labelLeft, headerArea.getY(), juce::jmax (0, headerArea.getRight() - 39 - labelLeft),
                           headerArea.getHeight());

    if (content != nullptr)
        content->setBounds (area.reduced (contentInset)); // never below an empty size
}

void TeskWindowContent::paint (juce::Graphics& g)
{
    auto& lf = getLookAndFeel();
    const auto band = lf.findColour (shared::ui::headerBandColourId);
    const auto background = lf.findColour (juce::ResizableWindow::backgroundColourId);

    g.fillAll (band);
    g.setColour (background);
    g.fillRect (headerArea);

    // Without a contrast between band and header, a line marks where the header ends.
    if (band == background)
    {
        g.setColour (lf.findColour (shared::ui::outlineColourId));
        g.fillRect (0, headerHeight - 1, getWidth(), 1);
    }
}

void TeskWindowContent::colourChanged()
{
    recolourLogos();
}

void TeskWindowContent::lookAndFeelChanged()
{
    recolourLogos();
}

void TeskWindowContent::recolourLogos()
{
    const auto textColour = findColour (juce::Label::textColourId);

    // Both logos share this one remembered colour, so they must be recoloured together, and it is
    // updated only after both replacements have used the old value.
    if (textColour == logoColour)
        return;

    smallLogo->replaceColour (logoColour, textColour);
    wordmark->replaceColour (logoColour, textColour);
    logoColour = textColour;
    repaint();
}
