// Bytes as the firmware server's catalogue, read and filtered for a few products.
//
// On success the tree holds exactly the catalogue's entries for the product, in document order;
// with no match it is the bare root; any other failure leaves the caller's tree alone.

#include "FuzzSupport.h"

#include "common/SafeXml.h"
#include "upgrade/FirmwareCatalogue.h"

namespace
{
    constexpr int pids[] = { 81, 94, 0, 130 };
    const juce::String noMatch ("No firmware matches in the server, please try again manually!");
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    Fuzz::startJuce();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    const juce::MemoryBlock body (data, size);
    // The reference reading; JUCE's parser itself must not see what would hang or crash it.
    const auto document = SafeXml::parse (juce::String::createStringFromData (data, (int) size));

    for (int pid : pids)
    {
        juce::ValueTree firmwares ("firmwares");
        firmwares.setProperty ("untouched", true, nullptr);
        const auto before = firmwares;

        const auto result = zelko::FirmwareCatalogue::filter (pid, body, firmwares);

        if (result.failed() && result.getErrorMessage() != noMatch)
        {
            Fuzz::check (firmwares == before && firmwares.getNumChildren() == 0 && (bool) firmwares["untouched"],
                         "tree unchanged after a failure", [&] { return result.getErrorMessage(); });
            continue;
        }

        Fuzz::check (document != nullptr, "accepted only well-formed XML");
        Fuzz::check (firmwares.getType().toString() == document->getTagName(), "root type");

        // The entries the filter must keep, read off the document: elements whose pid reads as
        // the product's number, each attribute a text property.
        juce::Array<const juce::XmlElement*> expected;
        for (auto* entry : document->getChildIterator())
            if (! entry->isTextElement() && entry->getStringAttribute ("pid").getIntValue() == pid)
                expected.add (entry);

        Fuzz::check (result.wasOk() == ! expected.isEmpty(), "success exactly when an entry matches");
        Fuzz::check (firmwares.getNumChildren() == expected.size(), "kept entries",
                     [&] { return juce::String (firmwares.getNumChildren()) + " != " + juce::String (expected.size()); });

        for (int i = 0; i < firmwares.getNumChildren(); ++i)
        {
            const auto entry = firmwares.getChild (i);
            const auto& element = *expected[i];
            Fuzz::check (entry.getType().toString() == element.getTagName() && entry.getNumProperties() == element.getNumAttributes(),
                         "the matching entries, in document order");
            for (int a = 0; a < element.getNumAttributes(); ++a)
                Fuzz::check (entry[element.getAttributeName (a)].toString() == element.getAttributeValue (a),
                             "attributes kept as text", [&] { return element.getAttributeName (a); });
        }
    }
    return 0;
}
