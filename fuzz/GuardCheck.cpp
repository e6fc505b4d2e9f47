#include "LoopbackReceiver.h"
#include "SendGuard.h"
#include "sockets/WinSock.h"

namespace fuzzing {

// Sends one datagram through the socket library to a receiver of its own while the guard lets
// nothing through: if it arrives, the guard is not the sendto the library calls.
bool SendGuardHolds() {
    using namespace winsock;
    testing_support::LoopbackReceiver probe;
    ForgetLastSend();
    const SOCKET s = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(probe.Port());
    target.sin_addr.s_addr = inet_addr("127.0.0.1");
    const int sent =
        sendto(s, "x", 1, 0, reinterpret_cast<const sockaddr*>(&target), sizeof target);
    closesocket(s);
    return sent == SOCKET_ERROR && LastSend().attempted && !probe.Receive(100);
}

} // namespace fuzzing
