/*
 * Maps each stored device kind to its dialog label, driver family, transport and tree icon through
 * one table, with fixed fallbacks for kinds outside it.
 */
#include "devices/devicekind.h"

namespace {
struct KindInfo {
    const char* label;
    DeviceFamily family;
    bool ssh;
    int icon;
};

// Indexed by the DeviceKind value, so the entries must stay in enum order 0..6 and number
// kDeviceKindCount.
constexpr KindInfo kKinds[kDeviceKindCount] = {
    {"Cisco IOS - telnet", DeviceFamily::CiscoIos, false, 1},
    {"Juniper - ssh", DeviceFamily::Juniper, true, 3},
    {"Cisco IOS - ssh", DeviceFamily::CiscoIos, true, 1},
    {"Cisco PIX - telnet", DeviceFamily::Pix, false, 2},
    {"Cisco PIX - ssh", DeviceFamily::Pix, true, 2},
    {"Netscreen - telnet", DeviceFamily::Netscreen, false, 4},
    {"Netscreen - ssh", DeviceFamily::Netscreen, true, 4},
};
}

const char* DeviceKindLabel(uint32_t kind)
{
    return IsValidDeviceKind(kind) ? kKinds[kind].label : nullptr;
}

// Invalid kinds get Cisco IOS here, icon 1 and no SSH below.
DeviceFamily DeviceKindFamily(uint32_t kind)
{
    return IsValidDeviceKind(kind) ? kKinds[kind].family : DeviceFamily::CiscoIos;
}

bool DeviceKindUsesSsh(uint32_t kind)
{
    return IsValidDeviceKind(kind) && kKinds[kind].ssh;
}

int DeviceKindIcon(uint32_t kind)
{
    return IsValidDeviceKind(kind) ? kKinds[kind].icon : 1;
}
