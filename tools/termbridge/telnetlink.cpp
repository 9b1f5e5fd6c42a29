// telnet through libtelnet: the usual option negotiation, everything else passed through.

#include <cstdarg>
#include <cstddef>
#include <cerrno>
#include <string>

#include <libtelnet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "bridge.h"

namespace {

// We let the device echo and suppress go-ahead both ways, and tell it our terminal type and size;
// anything else is refused by libtelnet.
const telnet_telopt_t kOptions[] = {
    {TELNET_TELOPT_ECHO, TELNET_WONT, TELNET_DO},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_TTYPE, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_NAWS, TELNET_WILL, TELNET_DONT},
    {-1, 0, 0},
};

// Sent as the low byte of each 16-bit NAWS value, with the high byte always zero.
constexpr unsigned char kWidth = 80;
constexpr unsigned char kHeight = 24;

// Holds one connection's two ends for the libtelnet callback. ToClient gets decoded data, ToDevice
// gets the bytes libtelnet wants on the wire, and failed, set by either of them or by a libtelnet
// error, ends RunTelnet's loop. afterCR is kept between calls, so a CR at the end of one read and
// a NUL at the start of the next is still dropped: "a\r" then "\0b" gives the program "a\r" and
// "b".
struct TelnetRelay {
    TelnetRelay(ClientLink& link, int socket) : client(link), device(socket) {}

    ClientLink& client;
    int device;
    bool failed = false;
    bool afterCR = false;  // the last byte given to the program was a carriage return
    std::string out;

    // CR NUL is the network form of a bare carriage return: the NUL is padding, not output.
    void ToClient(const char* data, size_t size) {
        // out is reused between calls as scratch, so each chunk goes to the program in one Write.
        out.clear();
        for (size_t i = 0; i < size; ++i) {
            char c = data[i];
            if (c == '\0' && afterCR) {
                afterCR = false;
                continue;
            }
            afterCR = c == '\r';
            out += c;
        }
        if (!out.empty() && !client.Write(out))
            failed = true;
    }

    void ToDevice(const char* data, size_t size) {
        // send may take fewer bytes than asked, so the rest is sent again; MSG_NOSIGNAL keeps a
        // closed device from raising SIGPIPE.
        while (size > 0) {
            ssize_t sent = send(device, data, size, MSG_NOSIGNAL);
            if (sent < 0) {
                if (errno == EINTR)
                    continue;
                failed = true;
                return;
            }
            data += sent;
            size -= static_cast<size_t>(sent);
        }
    }
};

// libtelnet calls this for every event; user is the TelnetRelay given to telnet_init.
void OnEvent(telnet_t* telnet, telnet_event_t* event, void* user) {
    auto* relay = static_cast<TelnetRelay*>(user);
    switch (event->type) {
    case TELNET_EV_DATA:
        relay->ToClient(event->data.buffer, event->data.size);
        break;
    case TELNET_EV_SEND:
        relay->ToDevice(event->data.buffer, event->data.size);
        break;
    case TELNET_EV_DO:
        // NAWS carries width and height as two big-endian 16-bit values, so 80 by 24 is sent as 0,
        // 80, 0, 24.
        if (event->neg.telopt == TELNET_TELOPT_NAWS) {
            const char size[4] = {0, static_cast<char>(kWidth), 0, static_cast<char>(kHeight)};
            telnet_subnegotiation(telnet, TELNET_TELOPT_NAWS, size, sizeof size);
        }
        break;
    case TELNET_EV_TTYPE:
        if (event->ttype.cmd == TELNET_TTYPE_SEND)
            telnet_ttype_is(telnet, "VT100");
        break;
    case TELNET_EV_ERROR:
        relay->failed = true;
        break;
    default:
        break;
    }
}

// telnet_init keeps a pointer to the relay, so the relay must outlive this state; RunTelnet
// declares the relay first, so it is destroyed last.
struct TelnetState {
    telnet_t* telnet;
    explicit TelnetState(TelnetRelay& relay) : telnet(telnet_init(kOptions, OnEvent, 0, &relay)) {}
    ~TelnetState() {
        if (telnet)
            telnet_free(telnet);
    }
};

}  // namespace

// Runs until one side ends. On each wake it first reads the device and feeds libtelnet, whose
// callbacks write to the program, then reads the program and sends that through libtelnet so IAC
// bytes are escaped. The device socket is closed on every return, but Finish is sent only when the
// device closed its end first.
void RunTelnet(ClientLink& client, int device) {
    TelnetRelay relay(client, device);
    TelnetState state(relay);
    if (!state.telnet) {
        close(device);
        client.SendError("Out of memory starting the telnet session");
        client.Finish();
        return;
    }
    // Bytes returned by TakeAhead go to the device before anything is read.
    std::string ahead = client.TakeAhead();
    if (!ahead.empty())
        telnet_send(state.telnet, ahead.data(), ahead.size());

    bool deviceClosed = false;
    while (!relay.failed) {
        pollfd fds[2] = {{client.Fd(), POLLIN, 0}, {device, POLLIN, 0}};
        // Waits without a timeout, unlike the ssh relay, since every received chunk is handled
        // fully inside telnet_recv.
        int ready = poll(fds, 2, -1);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        char buffer[4096];
        if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
            ssize_t got = recv(device, buffer, sizeof buffer, 0);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0) {
                deviceClosed = true;
                break;
            }
            telnet_recv(state.telnet, buffer, static_cast<size_t>(got));
        }
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            ssize_t got = recv(client.Fd(), buffer, sizeof buffer, 0);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;  // the program ended the session
            telnet_send(state.telnet, buffer, static_cast<size_t>(got));
        }
    }
    close(device);
    if (deviceClosed)
        client.Finish();
}
