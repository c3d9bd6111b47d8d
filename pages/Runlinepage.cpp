#include "Runlinepage.h"

TRunlineForm* RunlineForm = nullptr;

TRunlineForm::TRunlineForm() : TPageForm("RunlineForm", "Runline") {}

void TRunlineForm::ShowPage(int) { ShowCaptionPage(); }

// These come with the runline page.
void TRunlineForm::MarkPointButtonClick(QObject*) {}
void TRunlineForm::SelectSubMode() {}
void TRunlineForm::ToggleRacetrackSide() {}

void TRunlineForm::ShowPanel() { ShowCaptionPage(); }

// The recording's stop comes with the runline page itself.
void TRunlineForm::SubStopButtonClick(QObject*) {}
