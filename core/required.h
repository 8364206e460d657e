#pragma once

#include <QtGlobal>

// The services the model, a screen, sheet, tab or window is handed are checked once, where it is
// made: a member left out of the wiring stops the program there, in every build and so in the
// tests, rather than becoming a button that does nothing. A member that may be empty says so where
// it is declared and is not checked.
namespace Required {

// Stops with `owner` and the position (from 1, in the order given) of the first empty member.
template <typename... Members> void services(const char* owner, const Members&... members)
{
    int position = 0;
    int missing = 0;
    ((++position, missing = missing == 0 && !static_cast<bool>(members) ? position : missing), ...);
    if (missing != 0)
        qFatal("%s: required service %d was not handed in", owner, missing);
}

} // namespace Required
