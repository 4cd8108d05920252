/*
 * Keeps an array of knob cells, keyed by the member id the library hands back when a cell is
 * pushed, and a table of borrowed sub-arrays keyed by control id. Cells are appended in rising
 * index order, and a surface event finds its cell through the two keys. A sub-array needs its own
 * id before addChild, because that id becomes its key.
 */
#include "device_server/control_surface/ControlKnobSet.h"

using tavra::platform::EuConLibrary;

const ControlWrapper::Kind ControlKnobSet::kind { &EuConLibrary::EuControlKnobCellArrayConstructorProcessor, nullptr };

ControlKnobSet::ControlKnobSet (const juce::String& persistenceId, const juce::String& visibleName, ExProcessor* processor)
    : ControlWrapper (kind, persistenceId, visibleName, processor)
{
}

// Cells are detached from the library's array before clear destroys them. Sub-arrays are detached
// by id alone, so their pointers need not be valid any more at this point.
ControlKnobSet::~ControlKnobSet()
{
    for (const auto& [memberId, cell] : cells)
        eucon().EuControlKnobCellArrayRemove (getHandle(), memberId);

    for (const auto& [id, subArray] : subArrays)
        eucon().EuControlKnobCellArrayRemoveChild (getHandle(), id);

    cells.clear();
}

void ControlKnobSet::addToProcessor (int id, int role)
{
    if (getProcessor() == nullptr)
        return;

    setAttribute (56, 1);
    setAttribute (roleAttribute, role);
    setIdAndAdd (id);
    eucon().EuControlFreeze (getHandle());
    // Kept for matching events; without a processor it stays -1.
    controlId = id;
}

void ControlKnobSet::addSubset (int id, int role, const juce::String& sectionName)
{
    addToProcessor (id, role);
    eucon().EuCommonSetAttribute2Uint32String (getHandle(), 88, sectionName.toRawUTF8(), 0);
}

// Searches linearly, since the map is keyed by member id and not by cell index; 0 is the answer
// when nothing matches.
int ControlKnobSet::findMemberId (uint32_t cellIndex) const
{
    for (const auto& [memberId, cell] : cells)
        if (cell->getCellIndex() == cellIndex)
            return memberId;

    return 0;
}

ControlKnobCell* ControlKnobSet::getOrCreateCell (uint32_t cellIndex, const juce::String& name, int ringMode)
{
    if (getProcessor() == nullptr)
        return nullptr;

    // An index below the count is looked up and not appended: with cells 0 and 2 pushed the count
    // is 2, so asking for 1 gives null. Callers therefore create cells in rising order.
    if (cellIndex < pushed)
    {
        const auto found = cells.find (findMemberId (cellIndex));
        return found != cells.end() ? found->second.get() : nullptr;
    }

    auto cell = std::make_unique<ControlKnobCell> (cellIndex, name, name, getProcessor());
    cell->setRingMode (ringMode);
    const auto memberId = eucon().EuControlKnobCellArrayPushBackV21 (getHandle(), cell->getHandle());
    ++pushed;
    auto& stored = cells[memberId];
    stored = std::move (cell);
    return stored.get();
}

ControlKnobCell* ControlKnobSet::addSectionCell (uint32_t cellIndex, const juce::String& sectionName, const juce::String& text)
{
    auto* cell = getOrCreateCell (cellIndex, text, 0);

    if (cell == nullptr)
        return nullptr;

    // Replaces the mode 0 passed above, and also applies when the cell already existed.
    cell->setRingMode (1);
    cell->setLabels ({}, {}, {});
    eucon().EuCommonSetAttribute2Uint32String (cell->getHandle(), 88, sectionName.toRawUTF8(), 0);
    return cell;
}

void ControlKnobSet::addChild (uint32_t cellIndex, ControlKnobSet& subArray)
{
    if (getProcessor() == nullptr)
        return;

    const auto memberId = findMemberId (cellIndex);

    // The parent cell is frozen before the sub-array is hung below it; a missing cell only skips
    // the freeze.
    if (const auto found = cells.find (memberId); found != cells.end())
        eucon().EuControlFreeze (found->second->getHandle());

    eucon().EuControlKnobCellArrayAddChildV21 (getHandle(), memberId, subArray.getHandle());
    subArrays[subArray.getControlId()] = &subArray;
}

void ControlKnobSet::onPrimitive (int primitiveIndex, int eventControlId, int memberId)
{
    // An event carrying this array's id stays here; another id must be a registered sub-array. For
    // an array with id 9 and a child with id 10, an event for 10 is looked up among the child's
    // cells, one level down and no further.
    auto* target = this;

    if (eventControlId != controlId)
    {
        const auto found = subArrays.find (eventControlId);

        if (found == subArrays.end())
            return;

        target = found->second;
    }

    const auto cell = target->cells.find (memberId);

    if (cell != target->cells.end())
        cell->second->onPrimitive (primitiveIndex);
}
