#include "codebasestd.h"

#include "framework/dialogs.h"
#include "framework/errors.h"

#include <QNetworkInterface>

namespace mCodebaseStd {
namespace {

std::function<std::optional<NetworkInterfaceInfo>()>& interfaceSource()
{
    static std::function<std::optional<NetworkInterfaceInfo>()> source;
    return source;
}

NetworkInterfaceInfo infoOf(const QNetworkInterface& interface)
{
    NetworkInterfaceInfo info;
    info.macAddress = interface.hardwareAddress();
    const auto entries = interface.addressEntries();
    for (const QNetworkAddressEntry& entry : entries) {
        if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol) {
            info.ipAddress = entry.ip().toString();
            info.subnetMask = entry.netmask().toString();
            break;
        }
    }
    return info;
}

bool hasIPv4(const QNetworkInterface& interface)
{
    const auto entries = interface.addressEntries();
    return std::any_of(entries.cbegin(), entries.cend(), [](const QNetworkAddressEntry& entry) {
        return entry.ip().protocol() == QAbstractSocket::IPv4Protocol;
    });
}

} // namespace

void SetPlatformVariable() { proPlatform = QStringLiteral("M"); }

std::optional<NetworkInterfaceInfo> networkInterface0()
{
    if (const auto& source = interfaceSource())
        return source();
    const auto interfaces = QNetworkInterface::allInterfaces();
    const auto usable = [](const QNetworkInterface& i) {
        const auto flags = i.flags();
        return flags.testFlag(QNetworkInterface::IsUp) &&
               flags.testFlag(QNetworkInterface::IsRunning) &&
               !flags.testFlag(QNetworkInterface::IsLoopBack) && hasIPv4(i);
    };
    for (const QNetworkInterface& interface : interfaces)
        if (usable(interface))
            return infoOf(interface);
    for (const QNetworkInterface& interface : interfaces)
        if (!interface.flags().testFlag(QNetworkInterface::IsLoopBack))
            return infoOf(interface);
    return std::nullopt;
}

void setInterfaceSourceForTests(std::function<std::optional<NetworkInterfaceInfo>()> source)
{
    interfaceSource() = std::move(source);
}

void GetNetworkInformation()
{
    const auto interface = networkInterface0();
    if (!interface)
        framework::throwNilObject("no network interface");
    proIPaddress = interface->ipAddress;
    proSubnetMask = interface->subnetMask;
    proMACaddress = interface->macAddress;
    proDefaultNetworkIDString =
        proIPaddress + QStringLiteral(" / ") + proSubnetMask + QStringLiteral(" / ") + proMACaddress;
}

void DisplayWarningMessage(const QString& text)
{
    framework::MessageDialog dialog;
    dialog.Icon = 1;
    dialog.Message = QStringLiteral("WARNING:");
    dialog.Explanation = text;
    dialog.ShowModal();
}

void DisplayUnhandledExceptionMessage()
{
    framework::MsgBox(QStringLiteral("ERROR:  An Unhandled Exception Occurred ..."));
}

} // namespace mCodebaseStd
