/*
 * Maps a device kind to a driver object. The kind is first checked, then reduced to its family,
 * and the family picks a factory. A factory installed through SetDriverFactory wins over the
 * built-in switch. Installed factories sit in per-family slots of a registry guarded by a mutex.
 * The chosen factory is called with the kind's SSH flag.
 */
#include "devices/routersupport.h"

#include <array>
#include <new>

#include "devices/ciscosupport.h"
#include "devices/junipersupport.h"
#include "devices/netscreensupport.h"
#include "devices/pixsupport.h"

// Drivers of this build: include the driver's header here and add its case to BuiltInDriver.

namespace {

// A driver class built as the factory of its family expects: T(record, host, ssh).
template <class Driver>
std::unique_ptr<RouterSupport> Make(OvexRouter& record, DriverHost& host, bool ssh)
{
    return std::make_unique<Driver>(record, host, ssh);
}

// The built-in driver of a family, one line each; null while a family has no driver.
DriverFactory BuiltInDriver(DeviceFamily family)
{
    // Each Make<T> instantiation converts to a DriverFactory, so a family with no case gives an
    // empty factory.
    switch (family) {
    case DeviceFamily::CiscoIos: return Make<CiscoSupport>;
    case DeviceFamily::Juniper: return Make<JuniperSupport>;
    case DeviceFamily::Pix: return Make<PixSupport>;
    case DeviceFamily::Netscreen: return Make<NetscreenSupport>;
    default:
        return nullptr;
    }
}

// One override slot per family; FamilyIndex uses the enum's underlying value as the slot index.
constexpr size_t kFamilyCount = 4;

size_t FamilyIndex(DeviceFamily family)
{
    return static_cast<size_t>(family);
}

struct Registry {
    std::mutex lock;
    std::array<DriverFactory, kFamilyCount> overrides;
};

Registry& TheRegistry()
{
    // A function-local static is built on first use with thread-safe initialisation, so workers
    // can reach it at any time.
    static Registry registry;
    return registry;
}

DriverFactory FactoryFor(DeviceFamily family)
{
    Registry& registry = TheRegistry();
    {
        std::lock_guard<std::mutex> hold(registry.lock);
        const DriverFactory& installed = registry.overrides[FamilyIndex(family)];
        // The returned copy is made while the lock is still held, so a concurrent SetDriverFactory
        // cannot change it mid-copy.
        if (installed)
            return installed;
    }
    return BuiltInDriver(family);
}

}  // namespace

std::unique_ptr<RouterSupport> RouterSupport::Create(OvexRouter& record, DriverHost& host)
{
    return CreateForKind(record, host, record.Kind());
}

std::unique_ptr<RouterSupport> RouterSupport::CreateForKind(OvexRouter& record, DriverHost& host, uint32_t kind)
{
    // Checked before DeviceKindFamily, so an invalid kind never selects a registry slot.
    if (!IsValidDeviceKind(kind)) {
        record.LogMessage(true, "%s", kUnknownKindMessage);
        return nullptr;
    }
    // Catches std::bad_alloc from copying the factory or from the driver's construction; null is
    // returned then with nothing logged.
    try {
        DriverFactory factory = FactoryFor(DeviceKindFamily(kind));
        if (!factory) {
            record.LogMessage(true, "No driver for %s devices in this build", DeviceKindLabel(kind));
            return nullptr;
        }
        return factory(record, host, DeviceKindUsesSsh(kind));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

DriverFactory RouterSupport::SetDriverFactory(DeviceFamily family, DriverFactory factory)
{
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> hold(registry.lock);
    // Storing an empty factory makes FactoryFor fall back to BuiltInDriver, because an empty
    // std::function tests false.
    DriverFactory previous = std::move(registry.overrides[FamilyIndex(family)]);
    registry.overrides[FamilyIndex(family)] = std::move(factory);
    return previous;
}

std::mutex& RouterSupport::InterfaceLock()
{
    // A single static mutex shared by every driver instance across threads.
    static std::mutex lock;
    return lock;
}
