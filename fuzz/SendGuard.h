#pragma once

#include <cstdint>

// Keeps every datagram of the fuzz run on loopback: the fuzzer replaces the C library's sendto
// for the whole process, and a send goes out only when its destination is 127.0.0.1 at the
// fuzzer's own port. Any other (the limited broadcast that a text which is not an IPv4 address
// converts to, another port, another host) fails with EACCES and never reaches the network.
namespace fuzzing {

struct SendRecord {
    bool attempted = false; // sendto was called
    bool sent = false;      // to our own port, and the system took the datagram
};

// Whether the guard is the sendto the socket library reaches. Call it before InstallSendGuard,
// while every send is refused.
bool SendGuardHolds();
// Lets sends to 127.0.0.1:ownPort through from now on; until then every send is refused.
void InstallSendGuard(std::uint16_t ownPort);
// The last send since ForgetLastSend.
SendRecord LastSend();
void ForgetLastSend();

} // namespace fuzzing
