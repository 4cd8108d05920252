/*
 * Turns colon-separated device rows into a four-column table and finds the row that a firmware
 * image fits. setRows splits each row into arrays that share one index and asks for a deferred
 * refresh; the table then calls back for the row count and the cells, which are read from those
 * same arrays. The arrays carry no lock and painting reads them on the message thread, so setRows
 * has to run there too.
 */
#include "firmware_updater/window/DeviceTableComponent.h"

#include "firmware_updater/FirmwareProducts.h"

DeviceTableComponent::DeviceTableComponent()
{
    table.setModel (this);
    table.setOutlineThickness (1);
    // Set on the table itself, this grey wins over the outline colour that the look-and-feel gives
    // list boxes.
    table.setColour (juce::ListBox::outlineColourId, juce::Colour (0xff808080));
    table.setMultipleSelectionEnabled (false);

    auto& header = table.getHeader();
    const auto flags = juce::TableHeaderComponent::defaultFlags;
    header.addColumn ("Manufacturer", manufacturerColumn, 120, 50, -1, flags);
    header.addColumn ("Product", productColumn, 200, 50, -1, flags);
    header.addColumn ("Installed Version", installedVersionColumn, 100, 50, -1, flags);
    header.addColumn ("Latest Version Available", latestVersionColumn, 200, 50, -1, flags);
    // Shown as sorted, never sorted: the rows keep the device list's order.
    header.setSortColumnId (manufacturerColumn, true);

    table.getVerticalScrollBar().setAutoHide (false);
    table.getViewport()->setScrollBarsShown (true, false);

    addAndMakeVisible (table);
}

DeviceTableComponent::~DeviceTableComponent()
{
    // AsyncUpdater must not be destroyed with an update pending, and setRows may have posted one
    // just before.
    cancelPendingUpdate();
}

void DeviceTableComponent::setRows (const juce::StringArray& rows)
{
    rowTexts.clearQuick();
    vendorIds.clearQuick();
    productIds.clearQuick();
    products.clearQuick();

    for (const auto& row : rows)
    {
        const auto tokens = juce::StringArray::fromTokens (row, ":", {});
        vendorIds.add (tokens[0]);
        // An index past the end reads as empty text, so a row with too few tokens still adds one
        // entry to each array. Skipping it would put the rows after it out of step.
        productIds.add (tokens.size() > 1 ? tokens[1] : juce::String());
        products.add (tokens[3]);

        juce::StringArray rest;

        // Only the two ids are cut off: "1234:5678:Maker:Amp:1.0:1.1" leaves "Maker:Amp:1.0:1.1"
        // to be shown.
        for (int i = 2; i < tokens.size(); ++i)
            rest.add (tokens[i]);

        rowTexts.add (rest.joinIntoString (":"));
    }

    rowCount = rowTexts.size();
    triggerAsyncUpdate();
}

void DeviceTableComponent::handleAsyncUpdate()
{
    // updateContent picks up a changed row count; the repaint is for new texts in the same number
    // of rows.
    table.updateContent();
    table.repaint();
}

int DeviceTableComponent::findDevice (std::uint16_t vendorId, std::uint16_t productId, const juce::String& imageName) const
{
    const auto fits = [&] (int row)
    {
        // Empty ids are refused first, because getIntValue reads them as 0, which would pass for a
        // real id.
        return vendorIds[row].isNotEmpty() && productIds[row].isNotEmpty()
            && FirmwareProducts::matchesImage (vendorId, productId, imageName,
                                               static_cast<std::uint16_t> (vendorIds[row].getIntValue()),
                                               static_cast<std::uint16_t> (productIds[row].getIntValue()), products[row]);
    };

    // A row with the image's own id first, then any other the image fits (the same model in DFU mode).
    for (int row = 0; row < productIds.size(); ++row)
        if (productIds[row].isNotEmpty() && productIds[row].getIntValue() == static_cast<int> (productId) && fits (row))
            return row;

    for (int row = 0; row < productIds.size(); ++row)
        if (fits (row))
            return row;

    return -1;
}

int DeviceTableComponent::getSelectedRow() const
{
    return table.getSelectedRow();
}

void DeviceTableComponent::selectRow (int row)
{
    // A refresh asked for by setRows may still be pending; without this the table would select
    // against its old row count.
    table.updateContent();
    table.selectRow (row);
}

juce::String DeviceTableComponent::getProductIdText (int row) const
{
    return juce::isPositiveAndBelow (row, productIds.size()) ? productIds[row] : juce::String();
}

juce::String DeviceTableComponent::getCellText (int row, int columnId) const
{
    if (! juce::isPositiveAndBelow (row, rowTexts.size()))
        return {};

    // Both separators split: a name holding one shifts the cells after it.
    juce::StringArray tokens;
    tokens.addTokens (rowTexts[row], ":,", {});
    // Column ids start at 1 and tokens at 0: column 3 of "Maker:Amp:1.0:1.1" shows token 2, "1.0".
    return tokens[columnId - 1];
}

int DeviceTableComponent::getNumRows()
{
    return rowCount;
}

void DeviceTableComponent::paintRowBackground (juce::Graphics& g, int row, int, int, bool selected)
{
    if (selected)
        g.fillAll (juce::Colour (0xffadd8e6));
    else if (row % 2 != 0)
        g.fillAll (findColour (juce::ListBox::backgroundColourId).interpolatedWith (findColour (juce::ListBox::textColourId), 0.03f));
}

void DeviceTableComponent::paintCell (juce::Graphics& g, int row, int columnId, int width, int height, bool selected)
{
    // Until the deferred refresh has run, the table may ask for a row that a shorter list no
    // longer has; such a cell gets no text.
    if (juce::isPositiveAndBelow (row, rowTexts.size()))
    {
        g.setColour (selected ? juce::Colour (0xff00008b) : findColour (juce::ListBox::textColourId));
        g.setFont (font);
        g.drawText (getCellText (row, columnId), 2, 0, width - 4, height, juce::Justification::centredLeft, true);
    }

    // A one-pixel line in the background colour parts the columns where a row is tinted or
    // selected.
    g.setColour (findColour (juce::ListBox::backgroundColourId));
    g.fillRect (width - 1, 0, 1, height);
}

void DeviceTableComponent::resized()
{
    table.setBounds (getLocalBounds().reduced (8));

    // The 16 is the 8-pixel margin on both sides: a width of 816 gives four columns of 200. The
    // loop below relies on the column ids being consecutive.
    const auto columnWidth = (getWidth() - 16) / columnCount;

    for (int id = manufacturerColumn; id <= latestVersionColumn; ++id)
        table.getHeader().setColumnWidth (id, columnWidth);
}
