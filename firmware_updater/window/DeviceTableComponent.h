#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>

/** The updater's table of connected devices: manufacturer, product, installed and latest version. */
class DeviceTableComponent : public juce::Component,
                             public juce::TableListBoxModel,
                             private juce::AsyncUpdater
{
public:
    DeviceTableComponent();
    ~DeviceTableComponent() override;

    enum ColumnIds
    {
        manufacturerColumn = 1,
        productColumn,
        installedVersionColumn,
        latestVersionColumn
    };

    /** Rows as "vendor:product id:manufacturer:product:installed:latest"; refreshed asynchronously. */
    void setRows (const juce::StringArray& rows);

    /** The first row with the image's ids, else the first other row the image fits
        (FirmwareProducts::matchesImage, as every backend decides it); -1 when none. */
    int findDevice (std::uint16_t vendorId, std::uint16_t productId, const juce::String& imageName) const;

    int getSelectedRow() const;
    void selectRow (int row);

    /** The row's product id as decimal text; empty for a row out of range. */
    juce::String getProductIdText (int row) const;

    /** What a cell shows: token (column - 1) of the row text split at ":" and ",". */
    juce::String getCellText (int row, int columnId) const;

    int getNumRows() override;
    void paintRowBackground (juce::Graphics&, int row, int width, int height, bool selected) override;
    void paintCell (juce::Graphics&, int row, int columnId, int width, int height, bool selected) override;
    void resized() override;

    juce::TableListBox& getTable() noexcept { return table; }

private:
    void handleAsyncUpdate() override;

    juce::TableListBox table;
    juce::Font font { 14.0f, juce::Font::plain };
    juce::StringArray rowTexts, vendorIds, productIds, products;
    int rowCount = 0;
    static constexpr int columnCount = 4;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DeviceTableComponent)
};
