#pragma once

#include "device_server/control_surface/ControlKnobCell.h"

#include <map>

/** An array of knob cells, pushed in cell-index order, with sub-arrays hung below its cells. It owns its
    cells (by member id); sub-arrays belong to whoever made them and are only routed to.
*/
class ControlKnobSet : public ControlWrapper
{
public:
    ControlKnobSet (const juce::String& persistenceId, const juce::String& visibleName, ExProcessor* processor);
    ~ControlKnobSet() override;

    /** With a processor: attributes 56 and role, id, into the processor; then the array is frozen. */
    void addToProcessor (int id, int role) override;

    /** addToProcessor, and the array is the section named. */
    void addSubset (int id, int role, const juce::String& sectionName);

    /** The cell at the index: a new one appended when the index is not below the count pushed, else the
        one pushed for it (none when there is none); none without a processor.
    */
    ControlKnobCell* getOrCreateCell (uint32_t cellIndex, const juce::String& name, int ringMode);

    /** A cell that stands for a section of the surface's channel layout. */
    ControlKnobCell* addSectionCell (uint32_t cellIndex, const juce::String& sectionName, const juce::String& text);

    /** Hangs the sub-array below the cell at the index. */
    void addChild (uint32_t cellIndex, ControlKnobSet& subArray);

    /** A surface event for this array (its own id) or one of its sub-arrays; unknown ids and members are ignored. */
    void onPrimitive (int primitiveIndex, int controlId, int memberId);

    int getControlId() const noexcept   { return controlId; }

    static const Kind kind;

private:
    int findMemberId (uint32_t cellIndex) const;

    int controlId = -1;
    uint32_t pushed = 0;
    std::map<int, std::unique_ptr<ControlKnobCell>> cells;
    std::map<int, ControlKnobSet*> subArrays;
};
