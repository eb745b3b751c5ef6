/*
 * Decides which device a COM number leads to and records the answer as a link in the port folder.
 * Before a job opens its port, the worker calls reachComPort, which searches only when the link is
 * missing and asks the user only when several candidates remain. From the dialog, onChooseDevice
 * offers the listed devices directly. Both ways meet in chooseAndLink, which makes the link and
 * reports the outcome in the status line.
 */
#include "app/jobs/device_choice.h"

#include "app/jobs/dialog_session.h"
#include "app/jobs/job_stop.h"
#include "app/resources/resource_ids.h"
#include "discovery/port_candidates.h"
#include "discovery/serial_devices.h"
#include "platform/monotonic_clock.h"
#include "platform/wide_text.h"
#include "serial/bluetooth_devices.h"
#include "serial/serial_port.h"

#include <cerrno>
#include <climits>
#include <cstring>

namespace {

std::string comName(int comPort)
{
    return "COM" + std::to_string(comPort);
}

std::string linkFailedText(int comPort, const DeviceChoice& choice, LinkResult result, int error)
{
    // No default case, so a compiler can warn when a new result lacks its text. Only LINK_FAILED
    // uses error; a link that was made gives an empty string.
    switch (result) {
    case LINK_CREATED:
    case LINK_REPLACED:
        break;
    case LINK_NO_DEVICE:
        return choice.label + " is not there any more: plug the logger in (or pair it) and choose again.";
    case LINK_NOT_A_LINK:
        return portDevicePath(comPort) + " is not a link: move it away, then choose again.";
    case LINK_FAILED:
        return "Cannot make " + comName(comPort) + " in " + portFolder() + ": " + std::strerror(error) + ".";
    }
    return "";
}

// Links COM<comPort> to the choice the user makes among choices, and says in
// the status line what became of it; nothing when the user cancels.
void chooseAndLink(DialogSession& session, int comPort, const std::u16string& caption,
    const std::vector<DeviceChoice>& choices)
{
    DialogServices* dialog = session.mainDialog;
    if (!dialog)
        return;
    // Labels keep the order of choices, so the index the dialog returns fits both lists.
    std::vector<std::string> labels;
    for (const DeviceChoice& choice : choices)
        labels.push_back(choice.label);
    std::size_t chosen = 0;
    // The index comes from outside, so it is checked against the list before use.
    if (!dialog->chooseDevice(caption, labels, &chosen) || chosen >= choices.size())
        return;
    const DeviceChoice& choice = choices[chosen];
    LinkResult result = linkChoice(portFolder(), comPort, choice);
    if (result == LINK_CREATED || result == LINK_REPLACED)
        showText(session, IDC_STATUS, fromUtf8(comName(comPort) + " -> " + choice.label));
    else
        showText(session, IDC_STATUS, fromUtf8(linkFailedText(comPort, choice, result, errno)));
}

// The first contact of a job whose COM<comPort> has no link, said in the
// status line.
void searchForLogger(DialogSession& session, int comPort)
{
    CandidateSearch search;
    search.devRoot = deviceFolder();
    search.bluetooth = listBluetoothDevices().devices;
    FirstContact contact = makeFirstContact(portFolder(), comPort, search, session.probes);
    // The cases that name a device read the first candidate, so they rely on a list that is not
    // empty.
    switch (contact.result) {
    case CONTACT_LINKED:
        showText(session, IDC_STATUS,
            fromUtf8("Found the logger: " + comName(comPort) + " -> " + contact.candidates.front().label));
        break;
    case CONTACT_LINK_FAILED:
        showText(session, IDC_STATUS, fromUtf8(linkFailedText(comPort, contact.candidates.front(), contact.link, errno)));
        break;
    case CONTACT_SEVERAL:
        // Once the process is ending, a device list would keep the worker waiting for an answer,
        // so none is opened.
        if (!jobStopRequested(session))
            chooseAndLink(session, comPort, fromUtf8("Which one is the logger for " + comName(comPort) + "?"),
                contact.candidates);
        break;
    // Nothing is said here; the job goes on and reports for itself whether the port opens.
    case CONTACT_LINK_PRESENT:
    case CONTACT_NONE:
        break;
    }
}

} // namespace

void reachComPort(DialogSession& session, int comPort)
{
    // The port is -1 until a handler has read the COM box, and a box number above INT_MAX is
    // negative as well; neither names a device.
    if (comPort < 0 || jobStopRequested(session))
        return;
    // An existing link is left as it is, even if its device is not the logger; changing it is up
    // to onChooseDevice.
    if (comLinkMissing(portFolder(), comPort))
        searchForLogger(session, comPort);
    // A probe of this search or an earlier one may still hold the device, or
    // hang in its open: the job opens it only once that probe let go.
    awaitDeviceProbe(session.probes, portDevicePath(comPort), deadlineAfterMs(PROBE_RELEASE_WAIT_MS),
        [&session] { return !jobStopRequested(session); });
}

void onChooseDevice(DialogSession& session)
{
    DialogServices* dialog = session.mainDialog;
    if (!dialog)
        return;
    // A running job may be linking the same COM number through reachComPort, so the list opens
    // only when idle.
    if (session.jobState.load() != JOB_IDLE) {
        showMessage(session, u"ERROR: Not idle");
        return;
    }
    bool converted = false;
    unsigned value = dialog->itemUnsigned(IDC_COM_PORT, &converted);
    // Stricter than the job handlers: 2147483647 passes, while 2147483648 is refused, as it would
    // turn negative in the cast and name no usable link.
    if (!converted || value > INT_MAX) {
        showText(session, IDC_STATUS, u"COM Port Nummer nicht lesbar!");
        return;
    }
    const int comPort = static_cast<int>(value);
    const std::vector<DeviceChoice> choices
        = listDeviceChoices(deviceFolder(), portFolder(), listBluetoothDevices().devices);
    // Stops here rather than opening a list in which nothing can be chosen.
    if (choices.empty()) {
        showText(session, IDC_STATUS, u"No devices found: plug the logger in (or pair it), then try again.");
        return;
    }
    chooseAndLink(session, comPort, fromUtf8("Device for " + comName(comPort)), choices);
}
