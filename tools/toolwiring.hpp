// Taking a tool window's wiring apart: its connections (guarded
// connections of the class library), its fly-over help and what it owns.
#pragma once

#include "iflyover.hpp"
#include "iguardedconn.hpp"

#include <cstddef>

// Deletes an object a tool window created, and forgets it.
template <class T> void deleteOwned(T*& object)
{
    delete object;
    object = nullptr;
}
template <class T, std::size_t N> void deleteOwned(T* (&objects)[N])
{
    for (T*& object : objects)
        deleteOwned(object);
}

// The first steps of taking a tool window apart: its connections stop
// acting and its fly-over help lets the frame go; then the help, its text
// window and the connections are deleted, in this order.
template <class Conn, std::size_t N>
void releaseWiring(
    Conn* (&connections)[N], IFlyOverHelpHandler*& flyOverHelp, IVBFlyText*& flyText, IWindow& frame)
{
    for (Conn* connection : connections)
        if (connection)
            connection->stop();
    if (flyOverHelp)
        flyOverHelp->stopHandlingEventsFor(&frame);
    deleteOwned(flyOverHelp);
    deleteOwned(flyText);
    deleteOwned(connections);
}
