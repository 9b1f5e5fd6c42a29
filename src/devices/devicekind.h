#pragma once
// The kinds of managed device: the driver family and transport of each, as the device file stores
// them.

#include <cstdint>

// Device kind and transport, as stored in the device file.
enum DeviceKind : uint32_t {
    kDeviceCiscoIosTelnet = 0,
    kDeviceJuniperSsh = 1,
    kDeviceCiscoIosSsh = 2,
    kDevicePixTelnet = 3,
    kDevicePixSsh = 4,
    kDeviceNetscreenTelnet = 5,
    kDeviceNetscreenSsh = 6,
};
constexpr uint32_t kDeviceKindCount = 7;

// The driver family that speaks to a kind of device.
enum class DeviceFamily {
    CiscoIos,
    Juniper,
    Pix,
    Netscreen,
};

constexpr bool IsValidDeviceKind(uint32_t kind)
{
    return kind < kDeviceKindCount;
}
// The label of the editing dialog ("Cisco IOS - telnet"); null outside 0..6.
const char* DeviceKindLabel(uint32_t kind);
// Cisco IOS for kinds outside 0..6, which a record never holds.
DeviceFamily DeviceKindFamily(uint32_t kind);
bool DeviceKindUsesSsh(uint32_t kind);
// Tree icon: 1 Cisco IOS, 2 PIX, 3 Juniper, 4 NetScreen (0 is the junction's).
int DeviceKindIcon(uint32_t kind);
