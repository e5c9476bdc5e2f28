// The pieces of the layer that the server loads from the Windows directory.
#pragma once

#include "SharedObject.h"
#include "galss/Pieces.h"

namespace galss {

struct ServerPieces {
    Piece<FramingInterface> framing;
    Piece<SettingsInterface> settings;
    Piece<PortInterface> port;
    Piece<SessionInterface> sessions;

    // Loads all four; traces each one that is missing or unusable.
    static ServerPieces load(const Trace& trace);
    bool complete() const { return framing && settings && port && sessions; }
};

} // namespace galss
