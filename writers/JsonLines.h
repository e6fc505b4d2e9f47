#pragma once

#include <string>

#include "writers/Arrival.h"

// The JSON Lines form of received datagrams: one JSON object per OSC message (bundle contents
// included) or per datagram that is not OSC, each on a line of its own.
namespace writers {

// Appends the lines for one datagram to `out`, each ending in '\n'. A message:
//   {"kind":"message","received":UTC,"from":{"address":A,"port":P},"address":ADDRESS,
//    "types":TAGS,"args":[{"type":"i","value":1},...],"bundle":{"depth":D,"time":TIME}}
// where "bundle" is only there for a message inside one, TIME is "immediately" or
// {"seconds":S,"fraction":F,"utc":UTC}, an array's arguments nest in {"type":"[","value":[...]},
// and a float that JSON cannot hold (nan, inf) has "value":null and "text":"nan". Anything else:
//   {"kind":"raw","received":UTC,"from":{...},"size":N,"reason":REASON,"hex":HEX}
// Strings that are not UTF-8 have U+FFFD in "value" and their bytes in "hex" (an address, in
// "address_hex"). "received" and
// "from" are left out when unknown. Never throws.
void WriteJsonLines(const Arrival& arrival, std::string& out);

} // namespace writers
