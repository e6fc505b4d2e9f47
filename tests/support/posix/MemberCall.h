#pragma once

namespace testing_support {

// A member function reached by its exported symbol, called as a plain function that takes the
// object first: the calling convention of member functions here.
template <class Result, class... Arguments>
using MemberFunction = Result (*)(void* self, Arguments...);

} // namespace testing_support
