#pragma once

namespace testing_support {

// A member function reached by its exported symbol. On 32-bit Windows member functions take the
// object in a register (thiscall), not as a first argument on the stack, and clean up their own
// arguments; a plain function pointer would call them wrongly.
template <class Result, class... Arguments>
using MemberFunction = Result(__thiscall*)(void* self, Arguments...);

} // namespace testing_support
