#pragma once

// Inside the preset library only: nothing here throws to its caller.

#include <exception>
#include <utility>

namespace talvor::presets::detail
{
/** What `body` returns, or `fallback` when the standard library throws while it
    runs (out of memory, a path that cannot be converted, a file system error):
    every preset operation answers through its result value, never by throwing. */
template <typename Value, typename Body>
Value withoutThrowing (Value fallback, Body&& body)
{
    try
    {
        return std::forward<Body> (body)();
    }
    catch (const std::exception&)
    {
        return fallback;
    }
}
} // namespace talvor::presets::detail
