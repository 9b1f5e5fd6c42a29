// The deployment preview: why nothing would be sent, the text with its headings and notes, and
// what it never shows.
#include <gtest/gtest.h>

#include "common/entries.h"
#include "devices/deploypreview.h"
#include "devices/devicekind.h"
#include "driverfixture.h"

namespace {

using driverfixture::Device;
using testing_entries::Make;

ACLList WebList()
{
    ACLList list;
    list.Append(Make({.protocol = 6, .target = "10.1.1.0/24", .tp1 = 80, .tp2 = 80}));
    return list;
}

// Each row gives a record kind and its interfaces text, whether an outbound list goes too, the
// error the preview must start with, and how many sessions it must plan.
TEST(DeployPreview, EachKindSaysWhenItWouldSendNothing)
{
    const ACLList web = WebList();
    struct Case {
        uint32_t kind;
        const char* interfaces;
        bool outbound;
        const char* error;   // "" when the deployment would go ahead
        // The number of sessions the preview plans; it is 0 in every row that has an error.
        size_t sessions;
    } cases[] = {
        {kDeviceCiscoIosTelnet, "", false, "No router interfaces listed for this device", 0},
        {kDeviceCiscoIosSsh, "Gi0/0", true, "", 2},
        {kDeviceJuniperSsh, " , ", false, "No router interfaces listed for this device", 0},
        {kDeviceJuniperSsh, "ge-0/0/0", true, "", 1},
        {kDevicePixTelnet, "", false, "No router interfaces listed for this device", 0},
        {kDevicePixSsh, "outside", true, "A PIX binds access lists inbound only", 0},
        {kDevicePixSsh, "outside", false, "", 3},
        // Policies are zone-based: the record's interfaces play no part.
        {kDeviceNetscreenTelnet, "", true, "", 2},
    };
    for (const Case& c : cases) {
        // The trace names the kind number and the interfaces text, so a failing row can be told
        // apart.
        SCOPED_TRACE(std::to_string(c.kind) + " '" + c.interfaces + "'");
        auto record = Device(c.kind, c.interfaces);
        // The same list serves as the inbound list in every row, and also as the outbound list
        // when the row asks for one; otherwise outbound is null.
        const DeployPreview preview = PreviewDeployment(*record, &web, c.outbound ? &web : nullptr);
        // rfind(c.error, 0) returns 0 only when mError starts with the expected text. An empty
        // expected text always matches, so the next check carries the no-error case.
        EXPECT_EQ(preview.mError.rfind(c.error, 0), 0u) << preview.mError;
        // An error is expected exactly when the row's error text is non-empty.
        EXPECT_EQ(preview.mError.empty(), *c.error == '\0');
        EXPECT_EQ(preview.mSessions.size(), c.sessions);
        const std::string text = DeployPreviewText(*record, preview);
        // With an error, the text must carry the fixed lead-in followed by the whole error;
        // without one, the lead-in must be absent.
        if (*c.error)
            EXPECT_NE(text.find("Nothing is sent to this device: " + preview.mError), std::string::npos) << text;
        else
            EXPECT_EQ(text.find("Nothing is sent"), std::string::npos) << text;
    }
}

// Previews an IOS device, a junction and a JUNOS device together, with no outbound list.
TEST(DeployPreview, TextHasAHeadingPerDeviceSkipsJunctionsAndShowsNoSecret)
{
    const ACLList web = WebList();
    // The IOS record's description is not set here, yet its heading is expected to read "fw", so
    // that name comes from the fixture's Device.
    auto ios = Device(kDeviceCiscoIosTelnet, "FastEthernet0/0, FastEthernet0/1", "192.0.2.1");
    auto junos = Device(kDeviceJuniperSsh, "ge-0/0/0", "192.0.2.2");
    junos->SetDescription("core");
    // The junction is passed between the two devices; the text must leave out both its heading and
    // its description.
    OvexRouter junction;
    junction.SetJunction(true);
    junction.SetDescription("Branch offices");
    const std::vector<const OvexRouter*> devices = {ios.get(), &junction, junos.get()};
    const std::string text = DeployPreviewText(devices, &web, nullptr);

    // A heading reads "description : address (kind name - transport)" and is followed on the next
    // line by '=' characters. Finding the first heading before the second proves the input order
    // is kept.
    const size_t first = text.find("fw : 192.0.2.1 (Cisco IOS - telnet)\n=");
    const size_t second = text.find("core : 192.0.2.2 (Juniper - ssh)\n=");
    ASSERT_NE(first, std::string::npos) << text;
    ASSERT_NE(second, std::string::npos) << text;
    EXPECT_LT(first, second);
    EXPECT_EQ(text.find("Branch offices"), std::string::npos);
    EXPECT_NE(text.find("Interfaces: FastEthernet0/0, FastEthernet0/1\n"), std::string::npos) << text;
    // One device's preview must plan two sessions and the other's one session, each numbered "1 of
    // N".
    EXPECT_NE(text.find("--- Session 1 of 2: "), std::string::npos);
    EXPECT_NE(text.find("--- Session 1 of 1: "), std::string::npos);
    // The IOS binding line names the list as {TEMP-IN-LIST}, not as a number.
    EXPECT_NE(text.find("ip access-group {TEMP-IN-LIST} in\n"), std::string::npos) << text;
    // The JUNOS part must carry a commit line of its own.
    EXPECT_NE(text.find("\ncommit\n"), std::string::npos) << text;
    // The records' passwords stay out of it.
    for (const char* secret : {"secret", "enable-pw"}) EXPECT_EQ(text.find(secret), std::string::npos) << secret;
    // The device text is the concatenation of each device's own.
    EXPECT_EQ(text, DeployPreviewText(*ios, PreviewDeployment(*ios, &web, nullptr)) + "\n\n" +
                        DeployPreviewText(*junos, PreviewDeployment(*junos, &web, nullptr)));
}

}  // namespace
