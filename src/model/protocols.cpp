// The protocol table and the protocol text forms.

#include <algorithm>
#include <array>

#include "model/acltext.h"
#include "model/textlookup.h"

namespace {

// Rows ascend by number and cover 0 to 255 with no gap. A number with two names has two adjacent
// rows, and the first is the one ProtocolText returns, e.g. 4 shows as "ipinip" and 89 as "ospf".
constexpr ProtocolRow kProtocolRows[] = {
    {0, "ip"}, {1, "icmp"}, {2, "igmp"}, {3, "ggp"}, {4, "ipinip"}, {4, "ipv4"}, {5, "ipip"},
    {6, "tcp"}, {7, "st"}, {8, "egp"}, {9, "igrp"}, {9, "pigp"}, {10, "rccmon"},
    {11, "nvpii"}, {12, "pup"}, {13, "argus"}, {14, "emcon"}, {15, "xnet"}, {16, "chaos"},
    {17, "udp"}, {18, "mux"}, {19, "meas"}, {20, "hmp"}, {21, "prm"}, {22, "idp"},
    {23, "trunk1"}, {24, "trunk2"}, {25, "leaf1"}, {26, "leaf2"}, {27, "rdp"}, {28, "irtp"},
    {29, "tp"}, {30, "blt"}, {31, "nsp"}, {32, "inp"}, {33, "sep"}, {34, "3pc"}, {35, "idpr"},
    {36, "xtp"}, {37, "ddp"}, {38, "cmtp"}, {39, "ddp"}, {40, "il"}, {41, "ipv6"},
    {42, "sdrp"}, {43, "routing"}, {44, "fragment"}, {45, "idrp"}, {46, "rsvp"}, {47, "gre"},
    {48, "mhrp"}, {49, "bha"}, {50, "esp"}, {51, "ahp"}, {51, "ah"}, {52, "inlsp"},
    {53, "swipe"}, {54, "nhrp"}, {55, "55"}, {56, "56"}, {57, "57"}, {58, "icmpv6"},
    {59, "none"}, {60, "dstopts"}, {61, "ahip"}, {62, "cftp"}, {63, "hello"},
    {64, "satexpak"}, {65, "kryptolan"}, {66, "rvd"}, {67, "ippc"}, {68, "adfs"},
    {69, "satmon"}, {70, "visa"}, {71, "ipcv"}, {72, "cpnx"}, {73, "cphv"}, {74, "wsn"},
    {75, "pvp"}, {76, "brsatmon"}, {77, "nd"}, {78, "wbmon"}, {79, "wbexpak"}, {80, "eon"},
    {81, "vmtp"}, {82, "svmtp"}, {83, "vines"}, {84, "ttp"}, {85, "igp"}, {86, "dgp"},
    {87, "tcf"}, {88, "eigrp"}, {89, "ospf"}, {89, "ospfigp"}, {90, "srpc"}, {91, "larp"},
    {92, "mtp"}, {93, "ax25"}, {94, "nos"}, {94, "ipeip"}, {95, "micp"}, {96, "sccsp"},
    {97, "etherip"}, {98, "encap"}, {99, "apes"}, {100, "gmtp"}, {101, "101"}, {102, "102"},
    {103, "pim"}, {104, "104"}, {105, "105"}, {106, "106"}, {107, "107"}, {108, "ipcomp"},
    {108, "pcp"}, {109, "snp"}, {110, "110"}, {111, "111"}, {112, "112"}, {113, "pgm"},
    {114, "114"}, {115, "115"}, {116, "116"}, {117, "117"}, {118, "118"}, {119, "119"},
    {120, "120"}, {121, "121"}, {122, "122"}, {123, "123"}, {124, "124"}, {125, "125"},
    {126, "126"}, {127, "127"}, {128, "128"}, {129, "129"}, {130, "130"}, {131, "131"},
    {132, "132"}, {133, "133"}, {134, "134"}, {135, "135"}, {136, "136"}, {137, "137"},
    {138, "138"}, {139, "139"}, {140, "140"}, {141, "141"}, {142, "142"}, {143, "143"},
    {144, "144"}, {145, "145"}, {146, "146"}, {147, "147"}, {148, "148"}, {149, "149"},
    {150, "150"}, {151, "151"}, {152, "152"}, {153, "153"}, {154, "154"}, {155, "155"},
    {156, "156"}, {157, "157"}, {158, "158"}, {159, "159"}, {160, "160"}, {161, "161"},
    {162, "162"}, {163, "163"}, {164, "164"}, {165, "165"}, {166, "166"}, {167, "167"},
    {168, "168"}, {169, "169"}, {170, "170"}, {171, "171"}, {172, "172"}, {173, "173"},
    {174, "174"}, {175, "175"}, {176, "176"}, {177, "177"}, {178, "178"}, {179, "179"},
    {180, "180"}, {181, "181"}, {182, "182"}, {183, "183"}, {184, "184"}, {185, "185"},
    {186, "186"}, {187, "187"}, {188, "188"}, {189, "189"}, {190, "190"}, {191, "191"},
    {192, "192"}, {193, "193"}, {194, "194"}, {195, "195"}, {196, "196"}, {197, "197"},
    {198, "198"}, {199, "199"}, {200, "200"}, {201, "201"}, {202, "202"}, {203, "203"},
    {204, "204"}, {205, "205"}, {206, "206"}, {207, "207"}, {208, "208"}, {209, "209"},
    {210, "210"}, {211, "211"}, {212, "212"}, {213, "213"}, {214, "214"}, {215, "215"},
    {216, "216"}, {217, "217"}, {218, "218"}, {219, "219"}, {220, "220"}, {221, "221"},
    {222, "222"}, {223, "223"}, {224, "224"}, {225, "225"}, {226, "226"}, {227, "227"},
    {228, "228"}, {229, "229"}, {230, "230"}, {231, "231"}, {232, "232"}, {233, "233"},
    {234, "234"}, {235, "235"}, {236, "236"}, {237, "237"}, {238, "238"}, {239, "239"},
    {240, "240"}, {241, "241"}, {242, "242"}, {243, "243"}, {244, "244"}, {245, "245"},
    {246, "246"}, {247, "247"}, {248, "248"}, {249, "249"}, {250, "250"}, {251, "251"},
    {252, "252"}, {253, "253"}, {254, "divert"}, {255, "raw"},
};
// The count must match the one stated in acltext.h, so adding or removing a row stops the build
// here until both are changed.
static_assert(std::size(kProtocolRows) == 262);

// Built on the first call. Lookup ignores case and keeps the first row of a repeated name, so
// "ddp" (rows 37 and 39) maps to 37 and "OSPF" maps to 89.
const acltext::NameIndex& ProtocolIndex() {
    static const acltext::NameIndex index(
        kProtocolRows, [](const ProtocolRow& row) { return row.name; },
        [](const ProtocolRow& row) { return static_cast<uint32_t>(row.number); });
    return index;
}

}  // namespace

std::span<const ProtocolRow> ProtocolTable() {
    return kProtocolRows;
}

const char* ProtocolText(unsigned protocol) {
    // These five constants are answered directly, without searching the table.
    switch (protocol) {
    case kProtoAny: return "ip";
    case kProtoTCP: return "tcp";
    case kProtoUDP: return "udp";
    case kProtoICMP: return "icmp";
    case kProtoICMPv6: return "icmpv6";
    default: break;
    }
    // Ascending table: the first row not below the number is where a walk would stop.
    const auto* end = std::end(kProtocolRows);
    const auto* row = std::lower_bound(std::begin(kProtocolRows), end, protocol,
        [](const ProtocolRow& r, unsigned p) { return r.number < p; });
    // lower_bound lands on the first of several equal rows, so the first name wins; a number above
    // 255 falls past every row and gives "".
    return (row != end && row->number == protocol) ? row->name : "";
}

unsigned ParseProtocol(const char* text) {
    if (text == nullptr)
        return kNoSuchProtocol;
    // Blanks and "=" are skipped first, so "=6(tcp)" reaches the number test as "6(tcp)", which is
    // cut at "(" and gives 6.
    text = acltext::SkipBlanksAndEquals(text);
    uint32_t value = 0;
    // Digits are tried before names, so a digit-only name row such as "55" is reached as a number.
    // Values over 255 are clamped, e.g. "300" gives 255.
    if (acltext::LeadingNumber(text, 30, 255, &value))
        return value;
    // Text that is not all digits goes to the index, e.g. "TCP" gives 6, while "6x" fails both
    // tests and gives kNoSuchProtocol.
    if (ProtocolIndex().Find(text, &value))
        return value;
    return kNoSuchProtocol;
}

// The first three items are fixed. Rows carrying any of those three numbers are skipped and the
// rest follow in table order, so a number with two names yields two items with one value, e.g. two
// items of value 4.
std::vector<ChoiceItem> ProtocolChoices() {
    std::vector<ChoiceItem> items{{"ip", kProtoAny}, {"tcp", kProtoTCP}, {"udp", kProtoUDP}};
    for (const ProtocolRow& row : kProtocolRows) {
        if (row.number != kProtoAny && row.number != kProtoTCP && row.number != kProtoUDP)
            items.push_back({row.name, row.number});
    }
    return items;
}

// find_if stops at the first match, so for a repeated value the earlier item, the table's first
// name, is chosen; with no match the iterator is end and the index equals items.size().
size_t ChoiceIndex(const std::vector<ChoiceItem>& items, uint32_t value) {
    auto it = std::find_if(items.begin(), items.end(),
                           [value](const ChoiceItem& item) { return item.value == value; });
    return static_cast<size_t>(it - items.begin());
}
