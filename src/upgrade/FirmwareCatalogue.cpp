#include "FirmwareCatalogue.h"
#include "FirmwareServer.h"
#include "Network.h"
#include "Product.h"

#include "common/SafeXml.h"

namespace zelko
{
    namespace
    {
        /** The catalogue as a tree, every attribute a text property. Not ValueTree::fromXml: it
            reads "base64:NAME" attributes as binary data of the size they declare, so a few bytes
            from the server ("base64:x=\"999999999.\"") would make it allocate a gigabyte. The
            nesting is bounded, as SafeXml let the text through. */
        juce::ValueTree toTree (const juce::XmlElement& element)
        {
            juce::ValueTree tree (element.getTagName());
            for (int i = 0; i < element.getNumAttributes(); ++i)
                tree.setProperty (element.getAttributeName (i), element.getAttributeValue (i), nullptr);
            // Text between elements is dropped, so only elements and their attributes reach the
            // tree.
            for (auto* child : element.getChildIterator())
                if (! child->isTextElement())
                    tree.appendChild (toTree (*child), nullptr);
            return tree;
        }

    } // namespace

    juce::Result Product::fetchAvailableFirmwares (int pid, juce::ValueTree& firmwares)
    {
        return fetchAvailableFirmwares (pid, firmwares, nullptr);
    }

    juce::Result Product::fetchAvailableFirmwares (int pid, juce::ValueTree& firmwares, Network::Cancel* cancel)
    {
        if (pid < 0 || pid == Unknown)
            return juce::Result::fail ("Cannot fetch firmware details for Unknown product");

        const juce::URL address (FirmwareServer::addressOf (Product::infoFor (pid).catalogue));

        if (! Network::canConnectToWebsite (address, cancel))
            return juce::Result::fail ("The firmware server is currently unavailable.");

        juce::MemoryBlock body;
        if (Network::fetch (address, body, {}, cancel).failed())
            return juce::Result::fail (Network::connectionError);

        return FirmwareCatalogue::filter (pid, body, firmwares);
    }

    juce::Result FirmwareCatalogue::filter (int pid, const juce::MemoryBlock& body, juce::ValueTree& firmwares)
    {
        if (body.isEmpty())
            return juce::Result::fail (Network::connectionError);

        const auto text = juce::String::createStringFromData (body.getData(), (int) body.getSize());
        const auto xml = SafeXml::parse (text);

        if (xml == nullptr)
            return juce::Result::fail (Network::connectionError);

        auto tree = toTree (*xml);

        if (! tree.isValid() || ! firmwares.isValid())
            return juce::Result::fail ("Could not read server response");

        firmwares = tree;

        for (int i = firmwares.getNumChildren(); --i >= 0;)
            if ((int) firmwares.getChild (i).getProperty ("pid") != pid)
                firmwares.removeChild (i, nullptr);

        if (firmwares.getNumChildren() == 0)
            return juce::Result::fail ("No firmware matches in the server, please try again manually!");

        return juce::Result::ok();
    }
} // namespace zelko
