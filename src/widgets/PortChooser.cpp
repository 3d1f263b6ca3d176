/*
 * Fills a modal dialog with a list of MIDI ports and keeps that list current while the user
 * decides. The timer and refreshPorts both take a fresh listing from read and hand it to show,
 * which orders, labels and selects; the timer does its reading on the worker. Rows and `ports`
 * share one order, so a row's index finds the real port name even where its text carries a suffix.
 * Two sets of Options at the end make the editor's and the wizard's variants.
 */
#include "PortChooser.h"

#include "ChooserLayout.h"
#include "language/Language.h"
#include "ports/PortNames.h"

PortChooser::PortChooser (Options o) : options (std::move (o))
{
    okButton.setButtonText (options.okText);
    hint.setJustificationType (juce::Justification::centredLeft);
    hint.setColour (juce::Label::textColourId, juce::Colours::black);
    addChildComponent (hint);
    if (options.listTitle.isNotEmpty())
        list.setTitle (options.listTitle);
    if (options.listDescription.isNotEmpty())
        list.setDescription (options.listDescription);
    // Comes before refreshLights, which pairs row i with ports[i]: show sets both.
    show (read (options), true);
    list.refreshLights (ports);
    ChooserLayout::build (*this, list, okButton, cancelButton);
    startTimer (refreshIntervalMs);
}

PortChooser::~PortChooser() = default;

PortChooser::Listing PortChooser::read (const Options& options)
{
    Listing listing;
    for (const auto& name : zelko::DeviceHelpers::getDeviceNames (options.outputs))
        if (options.takes == nullptr || options.takes (name))
            listing.names.add (name);
    // Only ports that passed the filter above count as appeared, so show never puts one in the
    // list that `takes` refused.
    if (options.offer.appeared)
        for (const auto& p : options.offer.appeared())
            if (listing.names.contains (p))
                listing.appeared.add (p);
    return listing;
}

void PortChooser::refreshPorts()
{
    show (read (options), false);
    list.refreshLights (ports); // an input refused before may open now
}

void PortChooser::timerCallback()
{
    // The listing goes to the port worker, and a listing still under way is not asked for twice.
    auto listing = std::make_shared<Listing>();
    // The job has its own copy of the options and a shared listing, so it reads no member of the
    // chooser off the message thread.
    worker.run ([listing, o = options] { *listing = read (o); },
                [this, listing]
                {
                    show (*listing, false);
                    list.refreshLightsLater (ports);
                });
}

void PortChooser::show (const Listing& listing, bool first)
{
    // An open drop-down would show items that no longer exist: refreshed once it closes.
    if (! first && list.isPopupActive())
        return;

    // With A, B and C present, C appeared and B preferred, the order becomes C, B, A, and C alone
    // carries the "your" label. Each port keeps the first place it earned.
    const auto& appeared = listing.appeared;
    auto ordered = appeared;
    juce::StringArray texts;
    if (options.offer.preferred)
        for (const auto& n : listing.names)
            if (options.offer.preferred (n))
                ordered.addIfNotAlreadyThere (n);
    for (const auto& n : listing.names)
        ordered.addIfNotAlreadyThere (n);
    for (const auto& p : ordered)
        texts.add (! appeared.contains (p) ? p
                   : appeared.size() == 1 ? Language::tr ("{port} - your {product}", { { "{port}", p }, { "{product}", options.offer.productName } })
                                          : Language::tr ("{port} - new", { { "{port}", p } }));

    juce::StringArray shown;
    for (int i = 0; i < list.getNumItems(); ++i)
        shown.add (list.getItemText (i));
    // An unchanged listing leaves the list alone, so the rows are not rebuilt at every tick.
    if (! first && texts == shown && ordered == ports)
        return;

    const auto chosen = deviceName;
    ports = ordered;
    list.clear (juce::dontSendNotification);
    list.addItemList (texts, 1);

    // The one unit that restarted is the user's, unless they chose another; of several, they choose.
    int index = juce::jmax (0, ports.indexOf (chosen));
    if (! userChose && appeared.size() == 1)
        index = 0;
    else if (! userChose && appeared.size() > 1)
        index = -1;
    // Without a notification, as comboBoxChanged would take this for the user's choice and set
    // userChose.
    list.setSelectedItemIndex (index, juce::dontSendNotification);
    // Empty when nothing is selected: a StringArray gives an empty string for an index out of
    // range, such as -1, or 0 in an empty list.
    deviceName = ports[index];

    hint.setText (appeared.size() > 1 ? Language::tr ("Several boot loaders appeared after the request. Which one is your {product}?",
                                                      { { "{product}", options.offer.productName } })
                                      : juce::String(),
                  juce::dontSendNotification);
    hint.setVisible (appeared.size() > 1);
}

void PortChooser::paint (juce::Graphics&) {}

void PortChooser::resized()
{
    ChooserLayout::place (*this, list, okButton, cancelButton);
    // Uses the list's new position: with the list at y = 60 the hint is 44 high, leaving 8 pixels
    // above and below.
    hint.setBounds (8, 8, getWidth() - 16, juce::jmax (0, list.getY() - 16));
}

void PortChooser::buttonClicked (juce::Button* button)
{
    if (button == &okButton)
    {
        // Without a filter OK confirms any state, even an empty deviceName.
        if (options.takes == nullptr || options.takes (list.getText()))
            ChooserLayout::confirm (*this);
    }
    else if (button == &cancelButton)
    {
        if (options.cancelPauseMs <= 0)
        {
            ChooserLayout::dismiss (*this);
            return;
        }
        // The pause before closing is a timed continuation: the window stays alive meanwhile.
        cancelButton.setEnabled (false);
        // The SafePointer turns null if the chooser is deleted during the pause, and the callback
        // then does nothing.
        juce::Timer::callAfterDelay (options.cancelPauseMs, [self = juce::Component::SafePointer<PortChooser> (this)]
        {
            if (self != nullptr)
                ChooserLayout::dismiss (*self);
        });
    }
}

void PortChooser::comboBoxChanged (juce::ComboBox*)
{
    // Stays set for the chooser's life: ports that appear later no longer move the selection while
    // the chosen one is present.
    userChose = true;
    deviceName = ports[list.getSelectedItemIndex()];
}

namespace
{
    PortChooser::Options editors()
    {
        PortChooser::Options o;
        o.outputs = true;
        o.takes = DeviceHelpers::validDeviceName;
        o.okText = TRANS ("Connect");
        o.listTitle = TRANS ("MIDI output port");
        o.listDescription = TRANS ("The port of the K-Dorn; the list follows ports as they come and go");
        return o;
    }

    // `outputs` stays false and `takes` null, so every input is listed.
    PortChooser::Options wizards (PortChooser::Offer offer)
    {
        PortChooser::Options o;
        o.okText = TRANS ("OK");
        o.cancelPauseMs = 300;
        o.offer = std::move (offer);
        return o;
    }
} // namespace

DeviceSelectComponent::DeviceSelectComponent() : PortChooser (editors()) {}

zelko::DeviceSelectComponent::DeviceSelectComponent (Offer offer) : PortChooser (wizards (std::move (offer))) {}
