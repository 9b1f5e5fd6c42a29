// Deploying one list of 1,000 rules to simulated IOS routers through termbridge: one router on its
// own, then 20 at once (ten run at a time, so about two batches of the single time). The time
// spent rendering and building commands is measured apart, to show the sessions dominate.
#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "devices/aclthreads.h"
#include "devices/deviceops.h"
#include "devices/lab.h"
#include "devices/ovexrouter.h"
#include "devicetext/render.h"
#include "model/acllist.h"

#if defined(OVEX_TERMBRIDGE_PATH) && defined(OVEX_DEVICESIM_PATH)

namespace {

using namespace std::chrono_literals;

// Builds 1001 rules from a fixed seed, so every run deploys the same list: an index divisible by 5
// gives deny, one divisible by 3 gives protocol 17 instead of 6, sources keep two random middle
// bytes and a zero last byte under a /24, targets two random low bytes under a /32, and each
// target port is one value from 1 to 1024.
std::unique_ptr<ACLList> ThousandRules()
{
    std::mt19937 rng(7);
    auto list = std::make_unique<ACLList>();
    for (int i = 0; i < 1000; ++i) {
        auto e = std::make_unique<ACLEntry>();
        e->mAction = i % 5 ? kActionPermit : kActionDeny;
        e->mProtocol = i % 3 ? 6 : 17;
        e->SetSourceIPv4(0x0A000000u | (rng() & 0xFFFF00), 24);
        e->SetTargetIPv4(0xC0A80000u | (rng() & 0xFFFF), 32);
        e->mTargetPort1 = e->mTargetPort2 = 1 + rng() % 1024;
        list->Append(std::move(e));
    }
    // A default deny entry closes the list, its other fields left as constructed.
    auto last = std::make_unique<ACLEntry>();
    last->mAction = kActionDeny;
    list->Append(std::move(last));
    return list;
}

// The credentials must match the user, password and enable arguments each simulated router is
// started with in Lab; shown and saved text is dropped, and each unsuccessful deployment adds one
// to failed.
class Host : public OperationHost {
public:
    OvexCredentials OperatorCredentials() const override
    {
        OvexCredentials c;
        c.mLogin = "netops";
        c.mPassword = "pw1";
        c.mEnablePassword = "en1";
        return c;
    }
    void ShowText(std::string_view, const char*, std::string_view, std::string_view) override {}
    void SaveText(std::string_view, std::string_view, std::string_view) override {}
    void DeploymentFinished(OvexRouter&, bool success) override { failed += success ? 0 : 1; }
    std::atomic<int> failed{0};
};

// A lab of simulated routers behind one termbridge, for the life of the benchmark program.
struct Lab {
    // Members are destroyed in reverse order, so the temporary home outlives the router records,
    // the simulated routers and the bridge.
    lab::TempDir home;
    lab::ChildProcess bridge;
    std::vector<std::unique_ptr<lab::ChildProcess>> devices;
    OvexRouter root;
    std::vector<OvexRouter*> records;

    explicit Lab(size_t count)
    {
        const uint16_t port = lab::FreePort();
        // The bridge gets its home through its own environment; once its port is seen listening
        // (waiting up to 10 s), the setenv calls below point this process at the same home, bridge
        // program and port.
        bridge.Start(OVEX_TERMBRIDGE_PATH, {"--foreground", "--port", std::to_string(port)}, {{"OVEX_HOME", home.Path()}});
        lab::WaitFor([&] { return lab::IsListening(port); }, 10s);
        setenv("OVEX_HOME", home.Path().c_str(), 1);
        setenv("OVEX_TERMBRIDGE", OVEX_TERMBRIDGE_PATH, 1);
        setenv("OVEX_TERMBRIDGE_PORT", std::to_string(port).c_str(), 1);
        for (size_t i = 0; i < count; ++i) {
            const std::string name = "r" + std::to_string(i);
            std::ofstream(home.File(name + ".state")) << "hostname R" << i
                                                      << "\n!\ninterface FastEthernet0/0\n ip address 10.0.0.1 "
                                                         "255.255.255.0\n!\nend\n";
            auto device = std::make_unique<lab::ChildProcess>();
            device->Start(OVEX_DEVICESIM_PATH,
                          {"--kind", "ios", "--telnet-port", "0", "--state", home.File(name + ".state"), "--user",
                           "netops", "--password", "pw1", "--enable", "en1"},
                          {}, home.File(name + ".ports"));
            // The telnet port is not fixed here: it is read back from the router's .ports file,
            // polled for up to 15 s until a telnet entry with a positive port appears; the last
            // such entry read wins.
            int telnet = -1;
            lab::WaitFor(
                [&] {
                    std::ifstream in(home.File(name + ".ports"));
                    std::string word;
                    int p;
                    while (in >> word >> p)
                        if (word == "telnet") telnet = p;
                    return telnet > 0;
                },
                15s);
            devices.push_back(std::move(device));
            OvexRouter* r = root.AddNewChild();
            r->SetJunction(false);
            r->SetKind(kDeviceCiscoIosTelnet);
            r->SetDescription(name);
            r->SetAddress("127.0.0.1:" + std::to_string(telnet));
            r->SetInterfaces("FastEthernet0/0");
            r->SetOverrideLogin(false);
            records.push_back(r);
        }
    }
};

void BM_DeployToIosRouters(benchmark::State& state)
{
    const size_t count = size_t(state.range(0));
    // The lab is built before the loop, so starting the bridge and the routers is not timed.
    Lab lab(count);
    auto list = ThousandRules();
    Host host;
    for (auto _ : state) {
        AclThreads threads;
        DeployToCheckedDevices(threads, host, lab.records, list.get(), nullptr);
        // Ticks the threads every 20 ms until no work is left, so a measurement can include up to
        // 20 ms after the last session ends; UseRealTime reports wall time, since this thread's
        // CPU time would stay near zero while it sleeps.
        while (threads.HasWork()) {
            threads.Tick();
            std::this_thread::sleep_for(20ms);
        }
    }
    state.counters["devices"] = double(count);
    state.counters["failed"] = double(host.failed);
}
BENCHMARK(BM_DeployToIosRouters)->Arg(1)->Arg(20)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_RenderThousandRules(benchmark::State& state)
{
    auto list = ThousandRules();
    for (auto _ : state) {
        RenderLines lines;
        // Rendering and command building alone, under list name 120, to set against the deployment
        // times.
        RenderCiscoAccessList(lines, list.get(), "120");
        benchmark::DoNotOptimize(lines.data());
    }
}
BENCHMARK(BM_RenderThousandRules)->Unit(benchmark::kMillisecond);

}  // namespace

#endif
