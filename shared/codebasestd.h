#pragma once
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace mCodebaseStd {

inline QString proPlatform;
inline QString proIPaddress;
inline QString proSubnetMask;
inline QString proMACaddress;
inline QString proDefaultNetworkIDString;

// Both programs are built as "M".
void SetPlatformVariable();

// Reads interface 0 into the four network properties; no interface at all is the nil-object
// error. Interface 0 is the first interface that is up, running, not loopback and has an IPv4
// address; failing that, the first interface that is not loopback; failing that, the first
// (loopback) interface, as the system reports it.
void GetNetworkInformation();

struct NetworkInterfaceInfo {
    QString ipAddress;  // empty when the interface has no IPv4 address
    QString subnetMask; // empty when the interface has no IPv4 address
    QString macAddress;
};
struct InterfaceCandidate {
    bool up = false;
    bool running = false;
    bool loopback = false;
    NetworkInterfaceInfo info;
};
// Interface 0 among the machine's interfaces, in their order; nothing when there is none.
std::optional<NetworkInterfaceInfo> chooseInterface0(const std::vector<InterfaceCandidate>& all);
std::optional<NetworkInterfaceInfo> networkInterface0();
// Tests replace the machine's interfaces; an empty function restores them.
void setInterfaceSourceForTests(std::function<std::vector<InterfaceCandidate>()> source);

// The warning box: "WARNING:" with text as its explanation.
void DisplayWarningMessage(const QString& text);
// The stop box: "CANNOT CONTINUE:" with text as its explanation, in the warning box's form.
void DisplayStopMessage(const QString& text);

// The application's last-resort message for an error that no handler dealt with.
void DisplayUnhandledExceptionMessage();

} // namespace mCodebaseStd
