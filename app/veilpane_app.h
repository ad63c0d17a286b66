// The application object: the start-up sequence and the shutdown.
#pragma once

#include "platform/app.h"

class CVeilpaneApp : public CWinApp {
public:
    CVeilpaneApp();

    // Runs the whole program; returns FALSE so that the process ends afterwards.
    BOOL InitInstance() override;
    int ExitInstance() override;

    DECLARE_MESSAGE_MAP()
};

extern CVeilpaneApp theApp;
