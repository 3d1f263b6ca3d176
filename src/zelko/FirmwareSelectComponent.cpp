#include "FirmwareSelectComponent.h"

#include "widgets/ChooserLayout.h"
#include "upgrade/FirmwareServer.h"

namespace zelko
{
    // A deep copy, so later changes to the caller's tree cannot shift entries away from their
    // rows.
    FirmwareSelectComponent::FirmwareSelectComponent (const juce::ValueTree& catalogue)
        : firmwares (catalogue.createCopy())
    {
        for (int i = 0; i < firmwares.getNumChildren(); ++i)
        {
            const auto entry = firmwares.getChild (i);
            // Ids start at 1 because ComboBox reserves 0 for no selection; an entry named X with
            // version 2 reads "X v2".
            list.addItem (entry.getProperty ("name").toString() + " v" + entry.getProperty ("version").toString(), i + 1);
        }

        list.setSelectedItemIndex (0, juce::sendNotificationAsync);
        ChooserLayout::build (*this, list, okButton, cancelButton);
    }

    FirmwareSelectComponent::~FirmwareSelectComponent() = default;

    void FirmwareSelectComponent::paint (juce::Graphics&) {}

    void FirmwareSelectComponent::resized()
    {
        ChooserLayout::place (*this, list, okButton, cancelButton);
    }

    void FirmwareSelectComponent::buttonClicked (juce::Button* button)
    {
        if (button == &okButton)
            ChooserLayout::confirm (*this);
        else if (button == &cancelButton)
            ChooserLayout::dismiss (*this);
    }

    void FirmwareSelectComponent::comboBoxChanged (juce::ComboBox*) {}

    juce::URL FirmwareSelectComponent::getDownloadUrl() const
    {
        const int index = list.getSelectedItemIndex();

        // The index is -1 when nothing is selected, as with an empty catalogue.
        if (index < 0 || index >= firmwares.getNumChildren())
            return {};

        return juce::URL (FirmwareServer::addressOf (firmwares.getChild (index).getProperty ("fw").toString()));
    }

    juce::String FirmwareSelectComponent::getSha256() const
    {
        const int index = list.getSelectedItemIndex();
        if (index < 0 || index >= firmwares.getNumChildren())
            return {};
        return firmwares.getChild (index).getProperty ("sha256").toString();
    }
} // namespace zelko
