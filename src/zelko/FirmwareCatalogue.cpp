/*
 * Fetches the firmware catalogue that fits a product id, parses it as XML and keeps the entries
 * for that id. A stage that fails ends the call, and `firmwares` stays untouched until the whole
 * answer has been parsed.
 */
#include "FirmwareServer.h"
#include "Network.h"
#include "Product.h"

namespace zelko
{
    namespace
    {
        juce::String catalogueFor (int pid)
        {
            return pid == Product::TrivoProX || pid == Product::TrivoProXS ? "firmware-special.xml" : "firmware.xml";
        }
    } // namespace

    juce::Result Product::fetchAvailableFirmwares (int pid, juce::ValueTree& firmwares)
    {
        if (pid < 0 || pid == Unknown)
            return juce::Result::fail ("Cannot fetch firmware details for Unknown product");

        const juce::URL address (FirmwareServer::addressOf (catalogueFor (pid)));

        if (! Network::canConnectToWebsite (address))
            return juce::Result::fail ("The firmware server is currently unavailable.");

        juce::MemoryBlock body;
        if (Network::fetch (address, body).failed() || body.isEmpty())
            return juce::Result::fail ("Error connecting to server");

        const auto text = juce::String::createStringFromData (body.getData(), (int) body.getSize());
        const auto xml = juce::XmlDocument::parse (text);

        if (xml == nullptr)
            return juce::Result::fail ("Error connecting to server");

        auto tree = juce::ValueTree::fromXml (*xml);

        // The caller has to pass a valid tree, even one without entries; a default-constructed
        // ValueTree is refused.
        if (! tree.isValid() || ! firmwares.isValid())
            return juce::Result::fail ("Could not read server response");

        // ValueTree is a shared handle, so the removals below edit the parsed tree itself; with no
        // match the caller is left with a tree without entries.
        firmwares = tree;

        // Backwards, so that a removal shifts only entries already checked.
        for (int i = firmwares.getNumChildren(); --i >= 0;)
            if ((int) firmwares.getChild (i).getProperty ("pid") != pid)
                firmwares.removeChild (i, nullptr);

        if (firmwares.getNumChildren() == 0)
            return juce::Result::fail ("No firmware matches in the server, please try again manually!");

        return juce::Result::ok();
    }
} // namespace zelko
