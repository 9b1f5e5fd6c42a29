#!/usr/bin/env python3
"""Generate src/model/servicename_table.cpp, the constant service table (port, name).

Input: a services(5)-style copy of the public port-number registry. Debian's libwireshark-data
package ships one as /usr/share/wireshark/services; it can be read without installing Wireshark:

    apt-get download libwireshark-data
    dpkg -x libwireshark-data_*.deb x
    python3 tools/gen/gen_services.py x/usr/share/wireshark/services

By default the output goes to src/model/servicename_table.cpp next to this script's repository
(-o names another file). The output is checked in; the build never runs this script. The same
input always gives the same output byte for byte (the input's SHA-256 is recorded in the header).

Which rows the table holds (exactly TABLE_SIZE rows, ascending by port, one row per name):

  1. LISTED: the rows the rest of the program relies on, with their names, in their order within a
     port (80 "http" then "www", 53 "dns" then "domain", 514 "cmd" then "syslog", ...). Some of
     these are Cisco device keywords rather than registry keywords.
  2. Every registry keyword of the well-known ports 1 to 1023.
  3. CISCO: device keywords that Cisco IOS and PIX configuration text uses for registered ports
     under names the registry does not have. A Cisco keyword that the registry already uses for
     another port keeps the registry's port (PIX "radius" 1645, "radius-acct" 1646 and "kerberos"
     750 are not taken: the registry has them at 1812, 1813 and 88).
  4. NOTABLE: registry keywords of registered ports (1024 and up) that firewall rules commonly
     name: remote access and VPN, databases, voice and video, messaging, directory services,
     network control protocols, management.
  5. Fill: the lowest remaining registered ports, in port order (registry order within a port),
     until one row is left.
  6. The last row is the registry's keyword for LAST_PORT (47557).

Name rules: names compare without regard to case. A name appears once; the first tier that gives
it wins, and within the registry a name registered at several ports takes its lowest port (so
"http-alt" is 8008, and 8080 has no row). A registry range ("6000-6063 x11") gives its first port.
Names that are all digits, hold characters outside letters, digits and ".+-_", or are words of the
access-list syntax (RESERVED) are skipped, so that a port word can never swallow a keyword.

Within a port, the LISTED rows come first in their given order, then registry keywords in
registry order, then Cisco keywords; the first row of a port is the name printed for it.
"""

import argparse
import hashlib
import os
import re
import sys

TABLE_SIZE = 1024
LAST_PORT = 47557

LISTED = [
    (1, "tcpmux"), (7, "echo"), (9, "discard"), (13, "daytime"), (19, "chargen"),
    (20, "ftp-data"), (20, "ftp-data-data"), (21, "ftp"), (22, "ssh"), (23, "telnet"),
    (25, "smtp"), (37, "time"), (42, "nameserver"), (43, "whois"), (49, "tacacs"),
    (53, "dns"), (53, "domain"), (67, "bootps"), (68, "bootpc"), (69, "tftp"), (70, "gopher"),
    (79, "finger"), (80, "http"), (80, "www"), (90, "dnsix"), (101, "hostname"), (109, "pop2"),
    (110, "pop3"), (111, "sunrpc"), (113, "ident"), (119, "nntp"), (123, "ntp"),
    (137, "netbios-ns"), (138, "netbios-dgm"), (139, "netbios-ss"), (143, "imap"),
    (143, "imap4"), (161, "snmp"), (162, "snmptrap"), (177, "xdmcp"), (179, "bgp"),
    (194, "irc"), (389, "ldap"), (434, "mobile-ip"), (443, "https"), (496, "pim-auto-rp"),
    (500, "isakmp"), (512, "exec"), (512, "biff"), (513, "login"), (513, "who"), (514, "cmd"),
    (514, "syslog"), (515, "lpd"), (517, "talk"), (520, "rip"), (540, "uucp"),
    (543, "klogin"), (544, "kshell"),
]

CISCO = [
    (514, "rsh"), (1352, "lotusnotes"), (1494, "citrix-ica"), (1521, "sqlnet"),
    (1720, "h323"), (2748, "ctiqbe"), (4500, "non500-isakmp"), (5510, "secureid-udp"),
    (5631, "pcanywhere-data"), (5632, "pcanywhere-status"), (15001, "onep-plain"),
]

NOTABLE = [
    # remote access and VPN
    "socks", "openvpn", "l2f", "pptp", "ipsec-nat-t", "ms-wbt-server", "rfb", "x11", "ica",
    "citrixima", "citrixadmin", "pcoip", "pcanywheredata", "pcanywherestat", "radius",
    "radius-acct", "radius-dynauth", "radsec", "diameter", "wsman", "wsmans",
    # databases
    "ms-sql-s", "ms-sql-m", "orasrv", "ttc", "ttc-ssl", "mysql", "postgresql", "redis",
    "couchdb", "mongodb", "memcache",
    # voice and video
    "h323gatedisc", "h323gatestat", "h323hostcall", "sip", "sips", "mgcp-gateway",
    "mgcp-callagent", "cisco-sccp", "stun", "avt-profile-1", "avt-profile-2", "iax",
    "ms-streaming",
    # messaging
    "aol", "msnp", "xmpp-client", "xmpp-server", "mqtt", "secure-mqtt", "amqp", "ircu", "ircs-u",
    # directory and file services
    "wins", "msft-gc", "msft-gc-ssl", "llmnr", "mdns", "ssdp", "cifs", "nfs", "iscsi-target",
    "isns", "afs3-fileserver", "ndmp",
    # network control
    "hsrp", "glbp", "gtp-control", "gtp-user", "vxlan", "drip", "openflow", "ipfix",
    "bfd-control", "bfd-echo", "lisp-data", "capwap-control", "capwap-data", "cisco-ipsla",
    "smart-install", "snmp-tcp-port", "traceroute", "teredo", "syslog-tls", "tftp-mcast",
    "onep-tls",
    # management, web and development
    "http-alt", "pcsync-https", "irdmi", "sun-sr-https", "websm", "cslistener", "nrpe",
    "zabbix-agent", "zabbix-trapper", "puppet", "docker", "docker-s", "git", "svn",
    "cvspserver", "rmiregistry", "nessus", "nut", "gpsd", "hp-pdl-datastr", "dnp", "coap",
    "epmd",
]

RESERVED = {
    "any", "host", "eq", "lt", "gt", "neq", "range", "log", "log-input", "log-output",
    "established", "interface", "inside", "outside", "permit", "deny", "remark", "reflect",
    "evaluate", "timeout", "object-group", "time-range", "precedence", "tos", "dscp",
    "fragments", "ack", "fin", "psh", "rst", "syn", "urg", "match-any", "match-all", "ttl",
}

NAME_RE = re.compile(r"^[A-Za-z0-9][A-Za-z0-9.+_-]*$")


def usable(name):
    return bool(NAME_RE.match(name)) and not name.isdigit() and name.lower() not in RESERVED


def read_registry(path):
    """(port, name, seq) for every usable name, in file order; a name keeps its lowest port."""
    rows = []
    seen = set()
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            line = line.split("#", 1)[0].split()
            if len(line) < 2:
                continue
            spec = line[1].split("/", 1)[0]
            first = spec.split("-", 1)[0]
            if not first.isdigit():
                continue
            port = int(first)
            if not 1 <= port <= 65535:
                continue
            for name in [line[0]] + line[2:]:
                key = name.lower()
                if usable(name) and key not in seen:
                    seen.add(key)
                    rows.append((port, name, len(rows)))
    rows.sort(key=lambda r: (r[0], r[2]))
    return rows


def build(registry):
    taken = {}          # lower-case name -> (port, rank, seq, name)
    tiers = []

    def add(port, name, rank, seq):
        key = name.lower()
        if key in taken:
            return False
        taken[key] = (port, rank, seq, name)
        return True

    def tier(label, count_before):
        tiers.append((label, len(taken) - count_before))

    n = len(taken)
    for i, (port, name) in enumerate(LISTED):
        if not add(port, name, 0, i):
            sys.exit("duplicate listed name: " + name)
    tier("listed rows", n)

    n = len(taken)
    for port, name, seq in registry:
        if port <= 1023:
            add(port, name, 1, seq)
    tier("registry keywords of ports 1-1023", n)

    n = len(taken)
    registry_names = {name.lower() for _, name, _ in registry}
    for i, (port, name) in enumerate(CISCO):
        if name.lower() in registry_names:
            sys.exit("Cisco keyword is a registry keyword: " + name)
        add(port, name, 2, i)
    tier("Cisco device keywords", n)

    by_name = {name.lower(): (port, name, seq) for port, name, seq in registry}
    n = len(taken)
    for name in NOTABLE:
        if name.lower() not in by_name:
            sys.exit("notable keyword not in the registry: " + name)
        port, rname, seq = by_name[name.lower()]
        if port > LAST_PORT:
            sys.exit("notable keyword beyond the last port: " + name)
        add(port, rname, 1, seq)
    tier("notable registered keywords", n)

    last = [r for r in registry if r[0] == LAST_PORT]
    if not last:
        sys.exit("the registry has no keyword for port %d" % LAST_PORT)

    n = len(taken)
    for port, name, seq in registry:
        if len(taken) >= TABLE_SIZE - 1:
            break
        if 1024 <= port < LAST_PORT:
            add(port, name, 1, seq)
    tier("lowest remaining registered ports", n)

    n = len(taken)
    add(last[0][0], last[0][1], 1, last[0][2])
    tier("last port", n)

    rows = sorted(taken.values())
    if len(rows) != TABLE_SIZE:
        sys.exit("table has %d rows, not %d" % (len(rows), TABLE_SIZE))
    if rows[-1][0] != LAST_PORT or rows[0][0] < 1:
        sys.exit("table does not span ports 1 to %d" % LAST_PORT)
    return [(port, name) for port, _, _, name in rows], tiers


def render(rows, tiers, digest):
    out = []
    out.append("// Generated by tools/gen/gen_services.py; do not edit by hand.")
    out.append("// Input: port-number registry copy (services format), SHA-256")
    out.append("//   " + digest)
    for label, count in tiers:
        out.append("// %4d rows: %s" % (count, label))
    out.append("")
    out.append('#include "model/servicename.h"')
    out.append("")
    out.append("const ServiceRow kServiceTable[] = {")
    for port, name in rows:
        out.append('    {%d, "%s"},' % (port, name))
    out.append("};")
    out.append("")
    out.append("const size_t kServiceTableSize = sizeof(kServiceTable) / sizeof(kServiceTable[0]);")
    return "\n".join(out) + "\n"


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    default_out = os.path.join(here, "..", "..", "src", "model", "servicename_table.cpp")
    parser = argparse.ArgumentParser(description="Generate the constant service table.")
    parser.add_argument("services", help="registry copy, e.g. x/usr/share/wireshark/services")
    parser.add_argument("-o", "--output", default=os.path.normpath(default_out))
    args = parser.parse_args()

    with open(args.services, "rb") as f:
        digest = hashlib.sha256(f.read()).hexdigest()
    rows, tiers = build(read_registry(args.services))
    text = render(rows, tiers, digest)
    with open(args.output, "w", encoding="ascii", newline="\n") as f:
        f.write(text)
    print("%s: %d rows" % (args.output, len(rows)))


if __name__ == "__main__":
    main()
