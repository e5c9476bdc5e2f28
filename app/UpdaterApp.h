// The application object: runs the main dialog modally, then lets the program end.
#pragma once

#include "ui/Framework.h"

class CUpdaterApp : public CWinApp {
public:
    CUpdaterApp();
    virtual ~CUpdaterApp();
    BOOL InitInstance() override;

private:
    [[noreturn]] BOOL RunUnattended(const struct CCommandLine& commandLine);
    [[noreturn]] BOOL RunSurvey(const struct CCommandLine& commandLine);
    [[noreturn]] BOOL ShowHistory(const struct CCommandLine& commandLine);

protected:
    DECLARE_MESSAGE_MAP()
};

extern CUpdaterApp theApp;
