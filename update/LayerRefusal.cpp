// The GALSS layer keeps its lock, socket and trace in a runtime folder of the user's own; one
// that another user made first, or may write, it refuses, and then no port or speed answers.
// That is said as such at once, not taken for a reader that is not there.
#include "update/UpdaterProcedure.h"
#include "window/Dialog.h"
#include "window/MessageBox.h"

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

// Where the layer keeps it: the session's runtime folder, else a folder of the user's under /tmp.
std::string LayerRuntimeFolder() {
    const char* session = std::getenv("XDG_RUNTIME_DIR");
    if (session && session[0] == '/')
        return std::string(session) + "/galss-…";
    return "/tmp/galss-" + std::to_string(::geteuid());
}

} // namespace

void CUpdaterProcedure::StopIfLayerRefused(ReaderResult result) {
    if (result != READER_LAYER_REFUSED)
        return;
    const std::string folder = LayerRuntimeFolder();
    m_window.LogText(("La couche GALSS refuse son dossier d'exécution " + folder +
                      " : un autre utilisateur l'a créé ou peut y écrire\r\n")
                         .c_str());
    m_record.NoteOutcome(OUTCOME_LAYER_REFUSED, result);
    m_window.ShowBox(
        ("La couche GALSS refuse d'utiliser son dossier d'exécution " + folder +
         " : un autre utilisateur l'a créé ou peut y écrire. Tant qu'il en est ainsi, aucun lecteur ne "
         "peut être joint ; le lecteur n'a pas été modifié.\n\n"
         "Demandez à l'administrateur de l'ordinateur de supprimer ce dossier, puis relancez la mise à "
         "jour.")
            .c_str(),
        nullptr, MB_ICONERROR);
    ExitUpdater();
}
