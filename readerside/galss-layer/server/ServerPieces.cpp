// Loading the four pieces the server needs from the Windows directory.
#include "ServerPieces.h"

#include "galss/LayerFiles.h"

namespace galss {

ServerPieces ServerPieces::load(const Trace& trace) {
    ServerPieces pieces;
    pieces.framing = loadPiece<FramingInterface>(trace, kFramingFile, "galssFramingInterface", kPieceVersion);
    pieces.settings =
        loadPiece<SettingsInterface>(trace, kSettingsFile, "galssSettingsInterface", kPieceVersion);
    pieces.port = loadPiece<PortInterface>(trace, kPortFile, "galssPortInterface", kPieceVersion);
    pieces.sessions =
        loadPiece<SessionInterface>(trace, kSessionFile, "galssSessionInterface", kPieceVersion);
    return pieces;
}

} // namespace galss
