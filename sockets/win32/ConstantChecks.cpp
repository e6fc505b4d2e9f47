// Checks the values sockets/WinSock.h and WinSockErrors.h write out against the system's own.
// Those headers come first: the system's names are macros, which would take the place of the
// library's names after them.
#include "sockets/WinSock.h"

namespace {
// Compared by position with kSystems, so both lists need the same order. The values are fixed here
// because, once winsock2.h is included, its macros would replace the names after `winsock::`.
constexpr long kWritten[] = {
    winsock::WSAEFAULT,
    winsock::WSAEINVAL,
    winsock::WSAEMFILE,
    winsock::WSAEWOULDBLOCK,
    winsock::WSAENOTSOCK,
    winsock::WSAEMSGSIZE,
    winsock::WSAENOPROTOOPT,
    winsock::WSAESOCKTNOSUPPORT,
    winsock::WSAEAFNOSUPPORT,
    winsock::WSAEADDRINUSE,
    winsock::WSAENETDOWN,
    winsock::WSAENETUNREACH,
    winsock::WSAENOBUFS,
    winsock::AF_INET,
    winsock::SOCK_DGRAM,
    winsock::SOL_SOCKET,
    winsock::SO_BROADCAST,
    winsock::SO_RCVBUF,
    winsock::FIONBIO,
    winsock::SOCKET_ERROR,
    winsock::WSADESCRIPTION_LEN,
    winsock::WSASYS_STATUS_LEN,
};
// Kept apart from the long values: INADDR_NONE is 0xFFFFFFFF, which a 32-bit long cannot hold.
constexpr unsigned long kWrittenAddresses[] = {winsock::INADDR_ANY, winsock::INADDR_NONE};
// Evaluated before the system's INVALID_SOCKET macro exists; the result is asserted further down.
constexpr bool kNoSocketMatches = winsock::INVALID_SOCKET == ~winsock::SOCKET{0};
constexpr unsigned kWSADataSize = sizeof(winsock::WSADATA);
constexpr unsigned kAddressSize = sizeof(winsock::sockaddr_in);
} // namespace

#include <winsock2.h>

namespace {
// FIONBIO needs the cast because the system's value is unsigned and above the range of a 32-bit
// long, and braces refuse a narrowing conversion.
constexpr long kSystems[] = {
    WSAEFAULT,
    WSAEINVAL,
    WSAEMFILE,
    WSAEWOULDBLOCK,
    WSAENOTSOCK,
    WSAEMSGSIZE,
    WSAENOPROTOOPT,
    WSAESOCKTNOSUPPORT,
    WSAEAFNOSUPPORT,
    WSAEADDRINUSE,
    WSAENETDOWN,
    WSAENETUNREACH,
    WSAENOBUFS,
    AF_INET,
    SOCK_DGRAM,
    SOL_SOCKET,
    SO_BROADCAST,
    SO_RCVBUF,
    static_cast<long>(FIONBIO),
    SOCKET_ERROR,
    WSADESCRIPTION_LEN,
    WSASYS_STATUS_LEN,
};
constexpr unsigned long kSystemAddresses[] = {INADDR_ANY, INADDR_NONE};
// Both arrays hold longs, so equal sizes mean equal counts: a constant added to one list alone
// stops the build here.
static_assert(sizeof kWritten == sizeof kSystems);

// Runs at compile time. N is deduced from both arrays, so lists of different lengths do not match
// the template.
template <class T, unsigned N> constexpr bool Same(const T (&a)[N], const T (&b)[N]) {
    for (unsigned i = 0; i < N; ++i)
        if (a[i] != b[i])
            return false;
    return true;
}
static_assert(Same(kWritten, kSystems), "the library's constants are WinSock's");
static_assert(Same(kWrittenAddresses, kSystemAddresses), "the library's addresses are WinSock's");
// The unqualified names are the system's by now, so each side is checked against all bits set in
// its own type.
static_assert(kNoSocketMatches && INVALID_SOCKET == ~SOCKET{0});
static_assert(kWSADataSize == sizeof(WSADATA), "WSADATA is laid out as WinSock's");
static_assert(kAddressSize == sizeof(sockaddr_in), "sockaddr_in is laid out as WinSock's");
} // namespace
