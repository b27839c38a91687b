/*
 * Fills the shared mCodebaseStd properties: the platform code and the machine's network identity.
 * It also shows the warning, stop and unhandled-error boxes. Network data flows from
 * networkInterface0, through either the test source or the machine's interfaces as Qt lists them,
 * into chooseInterface0's three-step pick. GetNetworkInformation then writes the result into the
 * four strings.
 */
#include "codebasestd.h"

#include "framework/dialogs.h"
#include "framework/errors.h"

#include <QNetworkInterface>

namespace mCodebaseStd {
namespace {

std::function<std::vector<InterfaceCandidate>()>& interfaceSource()
{
    // A function-local static, created on first use; while it is empty, the real interfaces are
    // read.
    static std::function<std::vector<InterfaceCandidate>()> source;
    return source;
}

// Keeps Qt's order and makes one candidate per interface. Only the first IPv4 entry is kept, so an
// interface with only IPv6 addresses has an empty IP and mask.
std::vector<InterfaceCandidate> machineInterfaces()
{
    std::vector<InterfaceCandidate> all;
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& interface : interfaces) {
        InterfaceCandidate candidate;
        const auto flags = interface.flags();
        candidate.up = flags.testFlag(QNetworkInterface::IsUp);
        candidate.running = flags.testFlag(QNetworkInterface::IsRunning);
        candidate.loopback = flags.testFlag(QNetworkInterface::IsLoopBack);
        candidate.info.macAddress = interface.hardwareAddress();
        const auto entries = interface.addressEntries();
        for (const QNetworkAddressEntry& entry : entries) {
            if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol) {
                candidate.info.ipAddress = entry.ip().toString();
                candidate.info.subnetMask = entry.netmask().toString();
                break;
            }
        }
        all.push_back(candidate);
    }
    return all;
}

} // namespace

void SetPlatformVariable() { proPlatform = QStringLiteral("M"); }

std::optional<NetworkInterfaceInfo> chooseInterface0(const std::vector<InterfaceCandidate>& all)
{
    // Example: [loopback, up interface with no IPv4, down interface]. The first loop finds
    // nothing, and the second returns the up interface with an empty IP and mask.
    for (const InterfaceCandidate& c : all)
        if (c.up && c.running && !c.loopback && !c.info.ipAddress.isEmpty())
            return c.info;
    for (const InterfaceCandidate& c : all)
        if (!c.loopback)
            return c.info;
    // A machine with networking off (or a sandbox) still has its loopback interface.
    if (!all.empty())
        return all.front().info;
    return std::nullopt;
}

std::optional<NetworkInterfaceInfo> networkInterface0()
{
    const auto& source = interfaceSource();
    return chooseInterface0(source ? source() : machineInterfaces());
}

void setInterfaceSourceForTests(std::function<std::vector<InterfaceCandidate>()> source)
{
    interfaceSource() = std::move(source);
}

void GetNetworkInformation()
{
    const auto interface = networkInterface0();
    // The properties are written only after an interface has been found.
    if (!interface)
        framework::throwNilObject("no network interface");
    proIPaddress = interface->ipAddress;
    proSubnetMask = interface->subnetMask;
    proMACaddress = interface->macAddress;
    // Joined as "ip / mask / mac"; with no IPv4 address, the string starts " /  / ".
    proDefaultNetworkIDString =
        proIPaddress + QStringLiteral(" / ") + proSubnetMask + QStringLiteral(" / ") + proMACaddress;
}

namespace {

// The warning box's form: a heading, text as its explanation, the caution icon and one button.
void showCautionBox(const QString& heading, const QString& text)
{
    framework::MessageDialog dialog;
    // Icon 1 maps to QMessageBox::Warning in the dialogs' qtIcon.
    dialog.Icon = 1;
    dialog.Message = heading;
    dialog.Explanation = text;
    dialog.ShowModal();
}

} // namespace

void DisplayWarningMessage(const QString& text) { showCautionBox(QStringLiteral("WARNING:"), text); }

void DisplayStopMessage(const QString& text)
{
    showCautionBox(QStringLiteral("CANNOT CONTINUE:"), text);
}

void DisplayUnhandledExceptionMessage()
{
    // Shown through MsgBox, so it is plain text with a single OK button.
    framework::MsgBox(QStringLiteral("ERROR:  An Unhandled Exception Occurred ..."));
}

} // namespace mCodebaseStd
