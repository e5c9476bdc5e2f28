// The reminders are worded once and shown twice: in the log with "\r\n" line breaks,
// in the box with "\n". Both variants must carry the same wording to the byte.
#include "ui/WorkerThreads.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const std::string kPreparation = "La préparation devrait être terminée. Vérifiez qu'il n'y a pas de problème "
                                 "(alimentation ou branchement); le cas échéant, cliquez sur Quitter pour "
                                 "annuler la mise à jour.";
const std::string kUpdateLines[] = {
    "La mise à jour devrait maintenant être terminée.",
    "Vous pouvez revenir à la version 2.10 dès maintenant avec le bouton \"Retour à la version 2.10\", ou "
    "plus "
    "tard en relançant l'installation depuis le groupe VORLAN du menu Démarrer.",
    "En cas de problème d'alimentation ou de branchement, cliquez sur Quitter pour annuler la mise à jour.",
};

std::string joined(const char* lineBreak) {
    return kUpdateLines[0] + lineBreak + kUpdateLines[1] + lineBreak + kUpdateLines[2];
}

TEST(ReminderText, LogAndBoxVariantsDifferOnlyInLineBreaks) {
    EXPECT_EQ(ReminderLogText(1), kPreparation + "\r\n");
    EXPECT_EQ(ReminderBoxText(1), kPreparation);
    EXPECT_EQ(ReminderLogText(2), joined("\r\n"));
    EXPECT_EQ(ReminderBoxText(2), joined("\n"));
}

} // namespace
